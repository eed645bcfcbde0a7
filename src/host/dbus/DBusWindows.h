/*
 * Declares a D-Bus proxy that serves both window interfaces and the locator that creates it. One
 * SetText overrides the method of both bases.
 */
#pragma once
#include <QDBusConnection>
#include <QString>
#include <memory>

#include "host/HostPorts.h"

namespace driftsort {

// Another program's window, reached through its window.<ClassName> name.
class DBusRemoteWindow final : public RemoteWindow, public TopLevelWindow {
public:
    // timeoutMs limits each blocking call separately, not the proxy's whole life.
    DBusRemoteWindow(QDBusConnection bus, QString className, int timeoutMs = 10000);

    // RemoteWindow
    void SetText(const std::string& text) override;
    std::int64_t SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;
    // TopLevelWindow
    std::string Text() const override;
    void SetForeground() override;
    bool IsIconic() const override;
    void Restore() override;
    void BringToTop() override;

private:
    // Returns an invalid QVariant on failure, where Call throws.
    QVariant Property(const char* name) const;
    QDBusMessage Call(const QString& method, const QList<QVariant>& args) const;

    // A copy of a QDBusConnection refers to the same underlying connection.
    QDBusConnection bus_;
    QString className_;
    int timeoutMs_;
};

class DBusWindowLocator final : public WindowLocator {
public:
    explicit DBusWindowLocator(QDBusConnection bus) : bus_(bus) {}
    std::unique_ptr<RemoteWindow> FindWindowByClass(const std::string& className) override;
    // Gives the concrete type, so a caller can use the TopLevelWindow methods too; null when none
    // is found.
    std::unique_ptr<DBusRemoteWindow> Find(const QString& className);

private:
    QDBusConnection bus_;
};

}  // namespace driftsort
