#pragma once
#include <dbus/dbus.h>

#include <QString>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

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
// So each link holder is sent only a bounded amount that it has not been
// seen to read (a Peer.Ping after the updates comes back once it has read
// them); beyond that only the newest value of each item is kept for it, and
// a holder that does not answer within PingTimeoutMs loses its links.
class DdeBusServer {
public:
    static constexpr const char* NotProcessedError = "dde.Error.NotProcessed";
    static constexpr std::int64_t MaxUnreadBytes = 256 * 1024;
    static constexpr int PingTimeoutMs = 10000;

    DdeBusServer(ConversationItems& items, Log& log);
    // Drops the advise sink it gave the items, which may outlive it.
    ~DdeBusServer();
    DdeBusServer(const DdeBusServer&) = delete;
    DdeBusServer& operator=(const DdeBusServer&) = delete;

    // Connects, registers /dde and owns the name dde.<service> before it
    // returns; false (logged) on failure.
    bool Register(const QString& service);
    void Unregister();

private:
    struct Holder {
        std::uint64_t generation = 0;  // tells a ping of an earlier holder of the same name apart
        std::set<std::string> items;   // its links
        std::set<std::string> owed;    // changed while it was behind; sent with their newest value
        std::int64_t unread = 0;       // bytes sent that it has not been seen to read
        bool pinging = false;
    };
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

    void SendAdvise(const std::string& item);
    void Deliver(const std::string& client, Holder& holder, const std::string& item);
    void Ping(const std::string& client, Holder& holder);
    void PingAnswered(const std::string& client, std::uint64_t generation, std::int64_t covered, const char* errorName);
    void Watch(const std::string& client, bool on);
    void Drop(const std::string& client);
    void CancelPings();

    ConversationItems& items_;
    Log& log_;
    RawBusConnection bus_;
    std::string busName_;
    std::map<std::string, Holder> holders_;  // unique name -> its advise links
    std::set<DBusPendingCall*> pings_;       // pings under way, cancelled when the server goes
    std::uint64_t generations_ = 0;
};

}  // namespace driftsort
