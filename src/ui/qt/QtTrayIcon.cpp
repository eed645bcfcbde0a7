#include "ui/qt/QtTrayIcon.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <stdexcept>

namespace driftsort {

namespace {

// Stands for the application icon when the program has none: three bars of
// readings, the last one out of range.
QIcon DrawnIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x4e, 0x8c));
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
        const double w = size / 5.0;
        const double bottom = size * 0.82;
        const double heights[] = {0.35, 0.5, 0.62};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(i == 2 ? QColor(255, 0, 0) : QColor(255, 255, 255));
            const double h = size * heights[i];
            p.drawRect(QRectF(size * 0.15 + i * (w + size * 0.06), bottom - h, w, h));
        }
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QtTrayIcon::QtTrayIcon(QObject* parent) : QObject(parent)
{
    icon_.setToolTip(Tip);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Context)
            Q_EMIT RightClicked();
        else if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT Clicked();
    });
}

void QtTrayIcon::Add()
{
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = DrawnIcon();
    icon_.setIcon(icon);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw std::runtime_error("there is no notification area; the tray icon is not shown");
    // Added once; Qt docks it again into a notification area started anew,
    // so that a panel restart does not take away the way to the window.
    icon_.show();
}

void QtTrayIcon::Remove() { icon_.hide(); }

}  // namespace driftsort
