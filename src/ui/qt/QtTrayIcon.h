#pragma once
#include <QObject>
#include <QSystemTrayIcon>

#include "ui/WindowPorts.h"

namespace driftsort {

class TForm1;

// The notification-area icon; its clicks reach TForm1 as the tray messages.
class QtTrayIcon final : public QObject, public TrayIcon {
    Q_OBJECT
public:
    static constexpr const char* Tip = "mirtavon";

    explicit QtTrayIcon(QObject* parent = nullptr);
    void SetForm(TForm1* form) { form_ = form; }

    void Add() override;
    void Remove() override;
    QSystemTrayIcon& Icon() { return icon_; }

private:
    QSystemTrayIcon icon_;
    TForm1* form_ = nullptr;
};

}  // namespace driftsort
