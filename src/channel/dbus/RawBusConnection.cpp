/*
 * Lets a Qt event loop do the waiting for a private libdbus connection. Open hands libdbus the
 * static callbacks, through which it announces the sockets and time-outs it needs; each gets a
 * notifier or timer attached as its data. When one fires, libdbus does its reading, writing or
 * time-out work, and QueueDispatch posts a later turn in which Dispatch delivers the messages.
 * Close undoes this in a fixed order, with context_, the parent of the Qt objects and receiver of
 * the queued calls, going last.
 */
#include "channel/dbus/RawBusConnection.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

namespace driftsort {

namespace {
// Messages dispatched in one turn of the loop, so that a flood of calls
// leaves room for the timers and the window.
constexpr int DispatchBatch = 64;

// What a watch or time-out holds; freed by libdbus, which then stops them.
struct WatchNotifiers {
    // Guarded pointers, because context_ is the parent of these objects and may delete them first;
    // they then read as null.
    QPointer<QSocketNotifier> read, write;
    ~WatchNotifiers()
    {
        for (QSocketNotifier* n : {read.data(), write.data()})
            if (n) {
                n->setEnabled(false);
                n->deleteLater();  // it may be the one whose signal runs now
            }
    }
};

struct TimeoutTimer {
    QPointer<QTimer> timer;
    ~TimeoutTimer()
    {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
};

// Has the signature libdbus wants for freeing data, and restores the real type so that the
// holder's destructor runs.
template <class T>
void FreeData(void* data)
{
    delete static_cast<T*>(data);
}
}  // namespace

RawBusConnection::RawBusConnection() = default;

RawBusConnection::~RawBusConnection() { Close(); }

bool RawBusConnection::Open(std::string& error)
{
    if (connection_) return true;
    dbus_threads_init_default();
    DBusError err;
    dbus_error_init(&err);
    // A private connection is not shared with other libdbus users in the process, so Close may
    // close it, and has to before giving up the last reference.
    connection_ = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    if (!connection_) {
        error = dbus_error_is_set(&err) ? err.message : "cannot connect to the session bus";
        dbus_error_free(&err);
        return false;
    }
    // A lost bus is logged by the users of the connection; the program goes on.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    // Needed before the functions are set: libdbus at once calls AddWatch and AddTimeout for what
    // it already has, and these make their objects children of context_.
    context_ = std::make_unique<QObject>();
    if (!dbus_connection_set_watch_functions(connection_, AddWatch, RemoveWatch, ToggleWatch, this, nullptr) ||
        !dbus_connection_set_timeout_functions(connection_, AddTimeout, RemoveTimeout, ToggleTimeout, this, nullptr)) {
        error = "out of memory while watching the bus connection";
        Close();
        return false;
    }
    dbus_connection_set_dispatch_status_function(connection_, DispatchStatusChanged, this, nullptr);
    QueueDispatch();  // what came with the Hello
    return true;
}

void RawBusConnection::Close()
{
    if (!connection_) return;
    // Taken off first, so that the flush and close below cannot queue another dispatch.
    dbus_connection_set_dispatch_status_function(connection_, nullptr, nullptr, nullptr);
    if (dbus_connection_get_is_connected(connection_)) dbus_connection_flush(connection_);
    dbus_connection_close(connection_);
    // Replacing the functions makes libdbus pass any watches and time-outs it still has to the old
    // remove callbacks, so this comes before the unref and while context_ lives.
    dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
    // Deleting the receiver also discards a Dispatch call still queued for it, which would
    // otherwise run with this object closed or gone.
    context_.reset();
    dispatchQueued_ = false;
}

dbus_bool_t RawBusConnection::AddWatch(DBusWatch* watch, void* self)
{
    auto* bus = static_cast<RawBusConnection*>(self);
    auto* notifiers = new WatchNotifiers;
    const int fd = dbus_watch_get_unix_fd(watch);
    const unsigned flags = dbus_watch_get_flags(watch);
    auto make = [&](QSocketNotifier::Type type, unsigned condition) {
        auto* n = new QSocketNotifier(fd, type, bus->context_.get());
        // A new notifier starts enabled; it stays off until ToggleWatch has asked libdbus whether
        // the watch is wanted now.
        n->setEnabled(false);
        QObject::connect(n, &QSocketNotifier::activated, bus->context_.get(), [bus, watch, condition] {
            dbus_watch_handle(watch, condition);  // may remove the watch: nothing of it is used after
            bus->QueueDispatch();
        });
        return n;
    };
    if (flags & DBUS_WATCH_READABLE) notifiers->read = make(QSocketNotifier::Read, DBUS_WATCH_READABLE);
    if (flags & DBUS_WATCH_WRITABLE) notifiers->write = make(QSocketNotifier::Write, DBUS_WATCH_WRITABLE);
    dbus_watch_set_data(watch, notifiers, FreeData<WatchNotifiers>);
    ToggleWatch(watch, self);
    return TRUE;
}

// Replacing the data with null runs the free function given in AddWatch, which stops and releases
// the notifiers.
void RawBusConnection::RemoveWatch(DBusWatch* watch, void*) { dbus_watch_set_data(watch, nullptr, nullptr); }

void RawBusConnection::ToggleWatch(DBusWatch* watch, void*)
{
    auto* notifiers = static_cast<WatchNotifiers*>(dbus_watch_get_data(watch));
    if (!notifiers) return;
    const bool enabled = dbus_watch_get_enabled(watch);
    for (QSocketNotifier* n : {notifiers->read.data(), notifiers->write.data()})
        if (n) n->setEnabled(enabled);
}

dbus_bool_t RawBusConnection::AddTimeout(DBusTimeout* timeout, void* self)
{
    auto* bus = static_cast<RawBusConnection*>(self);
    auto* holder = new TimeoutTimer;
    holder->timer = new QTimer(bus->context_.get());
    QObject::connect(holder->timer, &QTimer::timeout, bus->context_.get(), [bus, timeout] {
        dbus_timeout_handle(timeout);  // may remove the time-out
        bus->QueueDispatch();
    });
    dbus_timeout_set_data(timeout, holder, FreeData<TimeoutTimer>);
    ToggleTimeout(timeout, self);
    return TRUE;
}

void RawBusConnection::RemoveTimeout(DBusTimeout* timeout, void*) { dbus_timeout_set_data(timeout, nullptr, nullptr); }

void RawBusConnection::ToggleTimeout(DBusTimeout* timeout, void*)
{
    auto* holder = static_cast<TimeoutTimer*>(dbus_timeout_get_data(timeout));
    if (!holder || !holder->timer) return;
    if (dbus_timeout_get_enabled(timeout)) {
        // The interval is in milliseconds, and the timer repeats until libdbus disables or removes
        // the time-out. Starting a running timer begins its interval anew.
        holder->timer->start(dbus_timeout_get_interval(timeout));
    } else {
        holder->timer->stop();
    }
}

void RawBusConnection::DispatchStatusChanged(DBusConnection*, DBusDispatchStatus status, void* self)
{
    // libdbus must not be re-entered from here: the dispatch runs from the loop.
    if (status == DBUS_DISPATCH_DATA_REMAINS) static_cast<RawBusConnection*>(self)->QueueDispatch();
}

void RawBusConnection::QueueDispatch()
{
    // One waiting turn is enough for any number of requests, so further ones are dropped until it
    // starts.
    if (dispatchQueued_ || !context_) return;
    dispatchQueued_ = true;
    QMetaObject::invokeMethod(
        context_.get(), [this] { Dispatch(); }, Qt::QueuedConnection);
}

void RawBusConnection::Dispatch()
{
    // Cleared before any message is handled, so that a request made by a handler queues a new turn
    // and is not lost.
    dispatchQueued_ = false;
    for (int i = 0; i < DispatchBatch; ++i) {
        // The connection is checked in each round because a handler may have called Close. One
        // call dispatches at most one message: 200 waiting messages take four turns, of 64, 64, 64
        // and 8.
        if (!connection_ || dbus_connection_dispatch(connection_) != DBUS_DISPATCH_DATA_REMAINS) return;
    }
    QueueDispatch();
}

}  // namespace driftsort
