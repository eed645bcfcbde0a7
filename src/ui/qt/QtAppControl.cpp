#include "ui/qt/QtAppControl.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace driftsort {

void QtAppControl::RequestTermination()
{
    // Not quit(): Qt 6 first sends every visible window a close request, which
    // the results window refuses, and the program would only hide it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace driftsort
