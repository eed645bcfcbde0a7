#include "ui/qt/QtBackgroundWork.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <exception>
#include <thread>

namespace driftsort {

void QtBackgroundWork::Run(const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    QCoreApplication* app = QCoreApplication::instance();
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        // Wakes the loop below, which may be waiting for an event.
        if (app)
            QMetaObject::invokeMethod(
                app, [] {}, Qt::QueuedConnection);
    });
    // Not a nested exec(): once termination is requested, exec() returns at
    // once, and the work must still be waited for.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace driftsort
