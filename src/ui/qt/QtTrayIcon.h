#pragma once
#include <QObject>
#include <QSystemTrayIcon>

#include "ui/WindowPorts.h"

namespace driftsort {

// The notification-area icon; it tells of its clicks by signals.
class QtTrayIcon final : public QObject, public TrayIcon {
    Q_OBJECT
public:
    static constexpr const char* Tip = "mirtavon";

    explicit QtTrayIcon(QObject* parent = nullptr);

    void Add() override;
    void Remove() override;
    QSystemTrayIcon& Icon() { return icon_; }

Q_SIGNALS:
    void Clicked();       // the left button
    void RightClicked();  // the right button, or the platform's context request

private:
    QSystemTrayIcon icon_;
};

}  // namespace driftsort
