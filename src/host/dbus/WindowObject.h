#pragma once
#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "host/WindowBehaviour.h"

namespace driftsort {

class Log;

// A window of this program that others find by class: object /<ClassName>
// and bus name window.<ClassName>.
class WindowObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text)
    Q_PROPERTY(bool Visible READ Visible)
    Q_PROPERTY(bool Iconic READ Iconic)
public:
    WindowObject(QString className, WindowBehaviour& behaviour, QDBusConnection bus, Log& log,
                 QObject* parent = nullptr);

    // Serves /<ClassName> and owns window.<ClassName>; false (logged) on failure.
    bool Register();
    void Unregister();

    QString Text() const;
    bool Visible() const;
    bool Iconic() const;

public Q_SLOTS:
    void SetText(const QString& text);
    qlonglong SendMessage(uint msg, qulonglong wparam, qlonglong lparam);
    void CopyData(qulonglong dwData, const QByteArray& data);
    void SetForeground();
    bool ShowWindow(int command);
    void BringToTop();

private:
    QString className_;
    WindowBehaviour& behaviour_;
    QDBusConnection bus_;
    Log& log_;
    bool registered_ = false;
};

}  // namespace driftsort
