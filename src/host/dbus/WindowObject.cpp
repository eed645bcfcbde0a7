/*
 * Exposes a WindowBehaviour on D-Bus, so that other programs can address it by class name. Calls
 * arrive through the generated adaptor, reach the slots here, and are passed on with Qt types
 * converted to standard ones. The behaviour and the log are held by reference and must outlive
 * this object. Nothing is reachable until Register succeeds.
 */
#include "host/dbus/WindowObject.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "common/Log.h"
#include "windowadaptor.h"

namespace driftsort {

WindowObject::WindowObject(QString className, WindowBehaviour& behaviour, QDBusConnection bus, Log& log,
                           QObject* parent)
    : QObject(parent), className_(std::move(className)), behaviour_(behaviour), bus_(bus), log_(log)
{
    // Created as a child of this object, which is how Qt finds the adaptor on export and deletes
    // it with its parent.
    new WindowAdaptor(this);
}

bool WindowObject::Register()
{
    const QString path = "/" + className_;
    const QString name = "window." + className_;
    // The object goes first, so that whoever sees the name finds the object behind it; if that
    // fails, the name is not requested.
    if (!bus_.registerObject(path, this) || !bus_.registerService(name)) {
        log_.Error(
            "window " + className_.toStdString(),
            "cannot serve " + name.toStdString() + " on the session bus: " + bus_.lastError().message().toStdString());
        return false;
    }
    registered_ = true;
    log_.Info("window " + className_.toStdString(), "serving " + name.toStdString());
    return true;
}

void WindowObject::Unregister()
{
    if (!registered_) return;
    // The reverse order of Register: the name goes before the object.
    bus_.unregisterService("window." + className_);
    bus_.unregisterObject("/" + className_);
    registered_ = false;
}

QString WindowObject::Text() const { return QString::fromStdString(behaviour_.Text()); }
bool WindowObject::Visible() const { return behaviour_.Visible(); }
bool WindowObject::Iconic() const { return behaviour_.Iconic(); }

void WindowObject::SetText(const QString& text) { behaviour_.SetText(text.toStdString()); }

qlonglong WindowObject::SendMessage(uint msg, qulonglong wparam, qlonglong lparam)
{
    try {
        return behaviour_.SendMessage(msg, wparam, lparam);
    } catch (const std::exception& e) {
        log_.Error("window " + className_.toStdString(), std::string("message failed: ") + e.what());
        // The caller gets 0 for a failed message, the same as a behaviour that answers 0; only the
        // log tells them apart.
        return 0;
    }
}

void WindowObject::CopyData(qulonglong dwData, const QByteArray& data)
{
    try {
        // The span views the QByteArray's own bytes, so a behaviour that needs them after this
        // call must copy them.
        behaviour_.CopyData(dwData, std::span(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                              static_cast<std::size_t>(data.size())));
    } catch (const std::exception& e) {
        log_.Error("copydata", std::string("unreadable block: ") + e.what());
    }
}

void WindowObject::SetForeground() { behaviour_.SetForeground(); }
bool WindowObject::ShowWindow(int command) { return behaviour_.ShowWindow(command); }
void WindowObject::BringToTop() { behaviour_.BringToTop(); }

}  // namespace driftsort
