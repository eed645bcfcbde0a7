/*
 * Routes the signals of the window and the tray icon into the form's handlers, keeping each
 * connection's handle so that the destructor can cut them all.
 */
#include "ui/qt/FormConnections.h"

#include <QObject>

#include "host/WindowMessages.h"
#include "ui/TForm1.h"
#include "ui/qt/QtTrayIcon.h"
#include "ui/qt/ResultsWindow.h"

namespace driftsort {

FormConnections::FormConnections(ResultsWindow& window, QtTrayIcon& tray, TForm1& form)
{
    auto& c = connections_;
    c.push_back(QObject::connect(&window, &ResultsWindow::CloseRequested, [&form] { form.FormCloseQuery(); }));
    c.push_back(QObject::connect(&window, &ResultsWindow::Show1Clicked, [&form] { form.Show1Click(); }));
    c.push_back(QObject::connect(&window, &ResultsWindow::N1Clicked, [&form] { form.N1Click(); }));
    c.push_back(QObject::connect(&window, &ResultsWindow::DeleteRequested, [&form] { form.DeleteCurrentRecord(); }));
    // The clicks reach the form as the tray callback's mouse events would.
    c.push_back(
        QObject::connect(&tray, &QtTrayIcon::Clicked, [&form] { form.TrayIconMessage(MouseEvent::LeftButtonDown); }));
    c.push_back(QObject::connect(&tray, &QtTrayIcon::RightClicked,
                                 [&form] { form.TrayIconMessage(MouseEvent::RightButtonDown); }));
}

FormConnections::~FormConnections()
{
    // The lambdas hold a bare reference to the form and name no receiver, so Qt would not drop
    // them when the form goes; without this a later signal would call into a destroyed form.
    for (const auto& connection : connections_)
        QObject::disconnect(connection);
}

}  // namespace driftsort
