#pragma once
#include <dbus/dbus.h>

#include <QObject>
#include <memory>
#include <string>

namespace driftsort {

// A private libdbus connection to the session bus, driven by the Qt event
// loop of the thread that opens it: its socket through socket notifiers, its
// time-outs through timers, and its incoming messages dispatched from the
// loop, never from inside a libdbus callback.
//
// QtDBus cannot stand in for it: it turns every string into a QString, which
// drops a leading byte order mark, and offers no way to the bytes.
class RawBusConnection {
public:
    RawBusConnection();
    ~RawBusConnection();
    RawBusConnection(const RawBusConnection&) = delete;
    RawBusConnection& operator=(const RawBusConnection&) = delete;

    // Connects and says Hello (blocking); false with the reason on failure.
    bool Open(std::string& error);
    void Close();
    bool IsOpen() const { return connection_ != nullptr; }
    DBusConnection* Get() const { return connection_; }

private:
    static dbus_bool_t AddWatch(DBusWatch* watch, void* self);
    static void RemoveWatch(DBusWatch* watch, void* self);
    static void ToggleWatch(DBusWatch* watch, void* self);
    static dbus_bool_t AddTimeout(DBusTimeout* timeout, void* self);
    static void RemoveTimeout(DBusTimeout* timeout, void* self);
    static void ToggleTimeout(DBusTimeout* timeout, void* self);
    static void DispatchStatusChanged(DBusConnection* connection, DBusDispatchStatus status, void* self);

    void QueueDispatch();
    void Dispatch();

    DBusConnection* connection_ = nullptr;
    std::unique_ptr<QObject> context_;  // parent of the notifiers and timers; ends queued dispatches
    bool dispatchQueued_ = false;
};

}  // namespace driftsort
