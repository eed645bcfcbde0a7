#pragma once
#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <string>

namespace driftsort {

class Log;

// What a window of this program does when other programs address it.
class WindowBehaviour {
public:
    virtual ~WindowBehaviour() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual bool Visible() const = 0;
    virtual bool Iconic() const { return false; }
    virtual std::int64_t SendMessage(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) = 0;
    virtual void CopyData(std::uint64_t dwData, const QByteArray& data) = 0;
    virtual void SetForeground() = 0;
    virtual bool ShowWindow(int command) = 0;
    virtual void BringToTop() = 0;
};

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
