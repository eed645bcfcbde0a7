/*
 * Reaches another program's window over D-Bus with blocking calls. The locator asks the bus
 * whether the window's service name is registered and only then builds a proxy, which derives its
 * service and object path from the class name. Actions go through Call, which throws on an error
 * reply, while state reads go through Property, which yields an empty value instead.
 */
#include "host/dbus/DBusWindows.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <stdexcept>

#include "host/WindowMessages.h"

namespace driftsort {

DBusRemoteWindow::DBusRemoteWindow(QDBusConnection bus, QString className, int timeoutMs)
    : bus_(bus), className_(std::move(className)), timeoutMs_(timeoutMs)
{
}

QDBusMessage DBusRemoteWindow::Call(const QString& method, const QList<QVariant>& args) const
{
    // For class TCoreForm this addresses service window.TCoreForm at object /TCoreForm.
    auto msg = QDBusMessage::createMethodCall("window." + className_, "/" + className_, "win.Window", method);
    msg.setArguments(args);
    auto reply = bus_.call(msg, QDBus::Block, timeoutMs_);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw std::runtime_error("window " + className_.toStdString() + ": " + method.toStdString() +
                                 " failed: " + reply.errorMessage().toStdString());
    return reply;
}

QVariant DBusRemoteWindow::Property(const char* name) const
{
    auto msg = QDBusMessage::createMethodCall("window." + className_, "/" + className_,
                                              "org.freedesktop.DBus.Properties", "Get");
    msg << QString("win.Window") << QString(name);
    auto reply = bus_.call(msg, QDBus::Block, timeoutMs_);
    // The invalid QVariant returned here makes Text an empty string and IsIconic false, so a
    // reader can't tell a failed query from those values.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

void DBusRemoteWindow::SetText(const std::string& text) { Call("SetText", {QString::fromStdString(text)}); }

std::int64_t DBusRemoteWindow::SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    // The exact integer types matter, since they set the D-Bus signature: unsigned 32 bit,
    // unsigned 64 bit, signed 64 bit, as WindowObject's slot takes them.
    auto reply = Call("SendMessage", {QVariant::fromValue(uint(message)), QVariant::fromValue(qulonglong(wParam)),
                                      QVariant::fromValue(qlonglong(lParam))});
    // A reply without a value counts as 0.
    return reply.arguments().isEmpty() ? 0 : reply.arguments().first().toLongLong();
}

std::string DBusRemoteWindow::Text() const { return Property("Text").toString().toStdString(); }
void DBusRemoteWindow::SetForeground() { Call("SetForeground", {}); }
bool DBusRemoteWindow::IsIconic() const { return Property("Iconic").toBool(); }
void DBusRemoteWindow::Restore() { Call("ShowWindow", {QVariant::fromValue(ShowCommand::Restore)}); }
void DBusRemoteWindow::BringToTop() { Call("BringToTop", {}); }

std::unique_ptr<DBusRemoteWindow> DBusWindowLocator::Find(const QString& className)
{
    auto* iface = bus_.interface();
    // No interface means the bus is not connected, which is answered as no window found.
    if (!iface) return nullptr;
    auto owned = iface->isServiceRegistered("window." + className);
    // A failed query also counts as no window. The owner may still leave the bus after this check,
    // in which case later calls on the proxy fail.
    if (!owned.isValid() || !owned.value()) return nullptr;
    return std::make_unique<DBusRemoteWindow>(bus_, className);
}

std::unique_ptr<RemoteWindow> DBusWindowLocator::FindWindowByClass(const std::string& className)
{
    return Find(QString::fromStdString(className));
}

}  // namespace driftsort
