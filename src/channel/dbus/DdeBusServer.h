#pragma once
#include <dbus/dbus.h>

#include <QString>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "channel/AdviseFlow.h"
#include "channel/dbus/RawBusConnection.h"

namespace driftsort {

class ConversationItems;
class Log;

// Serves the conversation items on the session bus as object /dde of the
// interface in dde.Server.xml, on a connection of its own whose strings are
// taken and given as the bytes on the wire: an item holds exactly what was
// poked, a leading byte order mark too.
//
// Advise updates are unicast signals, which the bus queues for a receiver
// that does not read, and counts against this program: enough of them and
// the bus stops reading from the program, so that no client gets an answer.
// So their flow is bounded per link holder (AdviseFlow); a Peer.Ping after
// the updates comes back once the holder has read them, the bus keeping the
// order of what it passes on.
class DdeBusServer : private AdvisePort {
public:
    static constexpr const char* NotProcessedError = "dde.Error.NotProcessed";

    DdeBusServer(ConversationItems& items, Log& log);
    // Drops the advise sink it gave the items, which may outlive it.
    ~DdeBusServer() override;
    DdeBusServer(const DdeBusServer&) = delete;
    DdeBusServer& operator=(const DdeBusServer&) = delete;

    // Connects, registers /dde and owns the name dde.<service> before it
    // returns; false (logged) on failure.
    bool Register(const QString& service);
    void Unregister();

private:
    struct PingContext;

    static DBusHandlerResult HandleObject(DBusConnection* connection, DBusMessage* message, void* self);
    static DBusHandlerResult HandleRoot(DBusConnection* connection, DBusMessage* message, void* self);
    static DBusHandlerResult Filter(DBusConnection* connection, DBusMessage* message, void* self);
    static void PingNotify(DBusPendingCall* pending, void* context);

    DBusHandlerResult Call(DBusMessage* message);
    void Poke(DBusMessage* call, std::string_view topic, std::string_view item, std::string_view format,
              std::string_view data);
    void Request(DBusMessage* call, std::string_view topic, std::string_view item, std::string_view format);
    void Execute(DBusMessage* call, std::string_view topic);
    void StartAdvise(DBusMessage* call, std::string_view topic, std::string_view item, std::string_view format);
    void StopAdvise(DBusMessage* call, std::string_view topic, std::string_view item);

    void Reply(DBusMessage* call, const std::string* text = nullptr);
    void ReplyError(DBusMessage* call, const char* name, const std::string& text);
    void NotProcessed(DBusMessage* call, const std::string& what) { ReplyError(call, NotProcessedError, what); }

    std::int64_t Cost(const std::string& item) override;
    bool Send(const std::string& client, const std::string& item) override;
    bool Ping(const std::string& client, std::uint64_t ping) override;
    void PingAnswered(const std::string& client, std::uint64_t ping, const char* errorName);
    void Watch(const std::string& client, bool on);
    void CancelPings();

    ConversationItems& items_;
    Log& log_;
    RawBusConnection bus_;
    std::string busName_;
    AdviseFlow flow_;                   // holders by unique name
    std::set<DBusPendingCall*> pings_;  // pings under way, cancelled when the server goes
};

}  // namespace driftsort
