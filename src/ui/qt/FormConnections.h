#pragma once
#include <QMetaObject>
#include <vector>

namespace driftsort {

class QtTrayIcon;
class ResultsWindow;
class TForm1;

// Hands what the user does to the window and the tray icon to TForm1's
// handlers, for as long as this object lives: make it after the form, so that
// it goes first.
class FormConnections {
public:
    FormConnections(ResultsWindow& window, QtTrayIcon& tray, TForm1& form);
    ~FormConnections();
    FormConnections(const FormConnections&) = delete;
    FormConnections& operator=(const FormConnections&) = delete;

private:
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace driftsort
