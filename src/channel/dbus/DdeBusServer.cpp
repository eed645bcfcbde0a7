#include "channel/dbus/DdeBusServer.h"

#include <algorithm>
#include <vector>

#include "channel/ConversationItems.h"
#include "channel/dbus/DdeServerXml.h"
#include "common/Log.h"

namespace driftsort {

namespace {
// std::string copies, because libdbus wants NUL-terminated pointers and a string_view does not
// promise one.
const std::string Topic(ConversationItems::Topic);
const std::string TextFormat(ConversationItems::TextFormat);
// A flat estimate added to each update, so that tiny ones count too: the text "1\r\n" counts as
// 203 bytes.
constexpr std::int64_t SignalOverhead = 200;  // header, path, interface, names
constexpr const char* ObjectPath = "/dde";
constexpr const char* Interface = "dde.Server";

// The signature has one "s" per string argument. Call reads each argument as a string, so another
// type here would need other reading code there.
struct Method {
    std::string_view name;
    const char* signature;
};
// The number of letters must fit the a[...] indices that Call uses for the same name.
constexpr Method Methods[] = {
    {"Poke", "ssss"}, {"Request", "sss"}, {"Execute", "ss"}, {"StartAdvise", "sss"}, {"StopAdvise", "ss"}};

// Only the description: Introspect is answered in Call, and the Peer methods by libdbus itself.
constexpr std::string_view StandardInterfaces = R"(  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId">
      <arg name="machine_uuid" type="s" direction="out"/>
    </method>
  </interface>
)";

// The contract with the interfaces every object has.
std::string ObjectXml()
{
    std::string xml(DdeServerXml());
    // The last closing tag is the outermost node's, so the insertion lands inside it and after the
    // existing interfaces.
    const auto end = xml.rfind("</node>");
    if (end != std::string::npos) xml.insert(end, StandardInterfaces);
    return xml;
}

// Describes "/" so that a tool browsing from the root finds the dde node.
const std::string RootXml = R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <node name="dde"/>
</node>
)";

// libdbus takes only NUL-free UTF-8 strings, and gives up the whole message otherwise.
bool Sendable(const std::string& text)
{
    // The NUL test is needed beside the UTF-8 one, which sees only the text up to the first NUL.
    return text.find('\0') == std::string::npos && dbus_validate_utf8(text.c_str(), nullptr);
}

std::string Sender(DBusMessage* message)
{
    const char* sender = dbus_message_get_sender(message);
    return sender ? sender : "";
}

std::string OwnerChangedRule(const std::string& client)
{
    // arg0 limits the signals to this one client. Adding and removing must build the identical
    // text, because the bus finds the rule to remove by its content.
    return "type='signal',sender='" DBUS_SERVICE_DBUS "',path='" DBUS_PATH_DBUS "',interface='" DBUS_INTERFACE_DBUS
           "',member='NameOwnerChanged',arg0='" +
           client + "'";
}

// Fits the free callback of libdbus, which passes a bare pointer; T must be the type that was
// allocated.
template <class T>
void FreeData(void* data)
{
    delete static_cast<T*>(data);
}

// A null errorName stands for an answer without error and matches no name.
bool Is(const char* errorName, const char* name) { return errorName && std::string_view(errorName) == name; }
}  // namespace

struct DdeBusServer::PingContext {
    DdeBusServer* server;
    std::string client;
    std::uint64_t ping;
};

DdeBusServer::DdeBusServer(ConversationItems& items, Log& log) : items_(items), log_(log), flow_(*this, log)
{
    items_.SetAdviseSink([this](const std::string& item, const std::string&) { flow_.Changed(item); });
}

DdeBusServer::~DdeBusServer()
{
    // The sink captures this, so it has to go before the members it would use.
    items_.SetAdviseSink({});
    Unregister();
}

bool DdeBusServer::Register(const QString& service)
{
    busName_ = "dde." + service.toStdString();
    std::string error;
    if (!bus_.Open(error)) {
        log_.Error("channel", "cannot connect to the session bus: " + error);
        return false;
    }
    DBusConnection* connection = bus_.Get();
    // Zeroed, so the callbacks that are not set stay null.
    DBusObjectPathVTable object{};
    object.message_function = HandleObject;
    DBusObjectPathVTable root{};
    root.message_function = HandleRoot;
    if (!dbus_connection_register_object_path(connection, ObjectPath, &object, this) ||
        !dbus_connection_register_object_path(connection, "/", &root, this) ||
        !dbus_connection_add_filter(connection, Filter, this, nullptr)) {
        log_.Error("channel", "cannot register /dde on the session bus");
        Unregister();
        return false;
    }
    // Owned before this returns: the host's core program, started next, looks for it at once.
    DBusError err;
    dbus_error_init(&err);
    // Without queueing, a name held by someone else fails at once instead of being granted at some
    // later time. That case sets no error in err, hence the fallback text below.
    const int owned = dbus_bus_request_name(connection, busName_.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
    if (owned != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && owned != DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER) {
        log_.Error("channel", "cannot own " + busName_ + ": " +
                                  (dbus_error_is_set(&err) ? std::string(err.message) : "another client owns it"));
        dbus_error_free(&err);
        Unregister();
        return false;
    }
    log_.Info("channel", "serving " + busName_);
    return true;
}

void DdeBusServer::Unregister()
{
    CancelPings();
    flow_.Clear();
    if (bus_.IsOpen()) {
        // Closing gives up the name and the links' match rules with the connection.
        dbus_connection_remove_filter(bus_.Get(), Filter, this);
        dbus_connection_unregister_object_path(bus_.Get(), ObjectPath);
        dbus_connection_unregister_object_path(bus_.Get(), "/");
        bus_.Close();
    }
    busName_.clear();
}

DBusHandlerResult DdeBusServer::HandleObject(DBusConnection*, DBusMessage* message, void* self)
{
    return static_cast<DdeBusServer*>(self)->Call(message);
}

DBusHandlerResult DdeBusServer::HandleRoot(DBusConnection*, DBusMessage* message, void* self)
{
    // Everything else on "/" is left to libdbus, which answers Peer calls and refuses the rest.
    if (!dbus_message_is_method_call(message, DBUS_INTERFACE_INTROSPECTABLE, "Introspect"))
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    static_cast<DdeBusServer*>(self)->Reply(message, &RootXml);
    return DBUS_HANDLER_RESULT_HANDLED;
}

DBusHandlerResult DdeBusServer::Call(DBusMessage* message)
{
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    if (dbus_message_is_method_call(message, DBUS_INTERFACE_INTROSPECTABLE, "Introspect")) {
        // Built at the first introspection and kept, as the text does not change.
        static const std::string xml = ObjectXml();
        Reply(message, &xml);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    const char* interface = dbus_message_get_interface(message);
    const char* member = dbus_message_get_member(message);
    // D-Bus lets a caller leave out the interface; such a call is then chosen by its member name
    // alone.
    if ((interface && std::string_view(interface) != Interface) || !member) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const auto method =
        std::find_if(std::begin(Methods), std::end(Methods), [&](const Method& m) { return m.name == member; });
    if (method == std::end(Methods)) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;  // libdbus answers UnknownMethod
    // This makes the reading and indexing below valid: a Poke with only three strings ends here
    // and never reaches a[3].
    if (!dbus_message_has_signature(message, method->signature)) {
        ReplyError(message, DBUS_ERROR_INVALID_ARGS,
                   std::string(member) + " takes (" + method->signature + "), not (" +
                       dbus_message_get_signature(message) + ")");
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    // The strings as they came: libdbus has checked that they are UTF-8, and nothing more.
    std::vector<std::string_view> a;
    DBusMessageIter it;
    // The views in a point into the message, so they are good only while it is being handled.
    if (dbus_message_iter_init(message, &it)) {
        do {
            const char* s = nullptr;
            dbus_message_iter_get_basic(&it, &s);
            a.emplace_back(s);
        } while (dbus_message_iter_next(&it));
    }
    // A name added to Methods needs its own branch here, or it ends up in the last one,
    // StopAdvise.
    if (method->name == "Poke") {
        Poke(message, a[0], a[1], a[2], a[3]);
    } else if (method->name == "Request") {
        Request(message, a[0], a[1], a[2]);
    } else if (method->name == "Execute") {
        // The second string is demanded by the signature but not used.
        Execute(message, a[0]);
    } else if (method->name == "StartAdvise") {
        StartAdvise(message, a[0], a[1], a[2]);
    } else {
        StopAdvise(message, a[0], a[1]);
    }
    return DBUS_HANDLER_RESULT_HANDLED;
}

void DdeBusServer::Poke(DBusMessage* call, std::string_view topic, std::string_view item, std::string_view format,
                        std::string_view data)
{
    if (items_.Poke(topic, item, format, data) == DdeResult::Processed) {
        Reply(call);
        return;
    }
    // The items do not say why they refused, so the size is tested again to give the client and
    // the log the real reason. An oversized poke into a real item gets this answer whatever its
    // format.
    if (data.size() > ConversationItems::MaxPokeSize && items_.IsItem(topic, item)) {
        log_.Warning("channel", "poke of " + std::to_string(data.size()) + " bytes into " + std::string(item) +
                                    " from " + Sender(call) + " refused: an item holds at most " +
                                    std::to_string(ConversationItems::MaxPokeSize) + " bytes");
        NotProcessed(call, "poke of " + std::to_string(data.size()) + " bytes refused: an item holds at most " +
                               std::to_string(ConversationItems::MaxPokeSize));
        return;
    }
    NotProcessed(call, "poke of " + std::string(topic) + "/" + std::string(item) + " in " + std::string(format) +
                           " not processed");
}

void DdeBusServer::Request(DBusMessage* call, std::string_view topic, std::string_view item, std::string_view format)
{
    // Empty optional means refused; an item without lines gives an empty string, which is a valid
    // answer.
    const auto data = items_.Request(topic, item, format);
    if (!data) {
        NotProcessed(call, "request of " + std::string(topic) + "/" + std::string(item) + " in " + std::string(format) +
                               " not processed");
        return;
    }
    Reply(call, &*data);
}

void DdeBusServer::Execute(DBusMessage* call, std::string_view topic)
{
    // Also succeeds for the window topic, which has no items. Nothing is carried out.
    if (items_.Execute(topic) == DdeResult::NotProcessed) {
        NotProcessed(call, "execute on " + std::string(topic) + " not processed");
        return;
    }
    Reply(call);
}

void DdeBusServer::StartAdvise(DBusMessage* call, std::string_view topic, std::string_view item,
                               std::string_view format)
{
    if (items_.CanAdvise(topic, item, format) == DdeResult::NotProcessed) {
        NotProcessed(call, "advise on " + std::string(topic) + "/" + std::string(item) + " in " + std::string(format) +
                               " not processed");
        return;
    }
    const std::string client = Sender(call);
    if (flow_.Link(client, std::string(item))) Watch(client, true);
    Reply(call);
}

void DdeBusServer::StopAdvise(DBusMessage* call, std::string_view topic, std::string_view item)
{
    // Only links on real items are kept, so that names from clients take no memory.
    if (!items_.IsItem(topic, item)) {
        NotProcessed(call, "stop of advise on " + std::string(topic) + "/" + std::string(item) + " not processed");
        return;
    }
    const std::string client = Sender(call);
    if (flow_.Unlink(client, std::string(item))) Watch(client, false);
    Reply(call);
}

void DdeBusServer::Reply(DBusMessage* call, const std::string* text)
{
    if (dbus_message_get_no_reply(call) || !bus_.IsOpen()) return;
    // SetText does not check its text, so an item can hold bytes that libdbus would not take.
    if (text && !Sendable(*text)) {
        log_.Error("channel", "an answer to " + Sender(call) + " is not UTF-8 text and was not sent");
        ReplyError(call, NotProcessedError, "the answer is not UTF-8 text");
        return;
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (!reply) return;
    const char* bytes = text ? text->c_str() : nullptr;
    // Without text the empty reply is itself the acknowledgement. Sending takes its own reference,
    // so ours is released below in either case.
    if (!text || dbus_message_append_args(reply, DBUS_TYPE_STRING, &bytes, DBUS_TYPE_INVALID))
        dbus_connection_send(bus_.Get(), reply, nullptr);
    dbus_message_unref(reply);
}

void DdeBusServer::ReplyError(DBusMessage* call, const char* name, const std::string& text)
{
    if (dbus_message_get_no_reply(call) || !bus_.IsOpen()) return;
    // The text can repeat strings from the call or hold other bytes, so a fixed one stands in when
    // it cannot be sent.
    DBusMessage* reply = dbus_message_new_error(call, name, Sendable(text) ? text.c_str() : "not processed");
    if (!reply) return;
    dbus_connection_send(bus_.Get(), reply, nullptr);
    dbus_message_unref(reply);
}

std::int64_t DdeBusServer::Cost(const std::string& item)
{
    return static_cast<std::int64_t>(items_.Request(Topic, item, TextFormat).value_or(std::string()).size()) +
           SignalOverhead;
}

bool DdeBusServer::Send(const std::string& client, const std::string& item)
{
    if (!bus_.IsOpen()) return false;
    const std::string data = items_.Request(Topic, item, TextFormat).value_or(std::string());
    if (!Sendable(data)) {
        log_.Error("channel", "advise of " + item + " to " + client + " not sent: the text is not UTF-8");
        return false;
    }
    DBusMessage* signal = dbus_message_new_signal(ObjectPath, Interface, "Advise");
    const char* topic = Topic.c_str();
    const char* name = item.c_str();
    const char* bytes = data.c_str();
    const bool sent = signal && dbus_message_set_destination(signal, client.c_str()) &&
                      dbus_message_append_args(signal, DBUS_TYPE_STRING, &topic, DBUS_TYPE_STRING, &name,
                                               DBUS_TYPE_STRING, &bytes, DBUS_TYPE_INVALID) &&
                      dbus_connection_send(bus_.Get(), signal, nullptr);
    if (signal) dbus_message_unref(signal);
    if (!sent) log_.Warning("channel", "advise to " + client + " not sent");
    return sent;
}

bool DdeBusServer::Ping(const std::string& client, std::uint64_t ping)
{
    if (!bus_.IsOpen()) return false;
    DBusMessage* message = dbus_message_new_method_call(client.c_str(), "/", DBUS_INTERFACE_PEER, "Ping");
    if (!message) return false;
    DBusPendingCall* pending = nullptr;
    const bool sent =
        dbus_connection_send_with_reply(bus_.Get(), message, &pending, AdviseFlow::PingTimeoutMs) && pending;
    dbus_message_unref(message);
    if (!sent) return false;  // disconnected
    pings_.insert(pending);
    dbus_pending_call_set_notify(pending, PingNotify, new PingContext{this, client, ping}, FreeData<PingContext>);
    return true;
}

void DdeBusServer::PingNotify(DBusPendingCall* pending, void* data)
{
    const PingContext context = *static_cast<PingContext*>(data);
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    context.server->pings_.erase(pending);
    dbus_pending_call_unref(pending);  // the connection keeps its own reference until this returns
    std::string errorName;
    if (!reply) {
        errorName = DBUS_ERROR_NO_REPLY;
    } else if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
        errorName = dbus_message_get_error_name(reply);
    }
    if (reply) dbus_message_unref(reply);
    context.server->PingAnswered(context.client, context.ping, errorName.empty() ? nullptr : errorName.c_str());
}

void DdeBusServer::PingAnswered(const std::string& client, std::uint64_t ping, const char* errorName)
{
    if (Is(errorName, DBUS_ERROR_NO_REPLY) || Is(errorName, DBUS_ERROR_TIMEOUT) ||
        Is(errorName, DBUS_ERROR_TIMED_OUT)) {
        if (flow_.NotAnswered(client, ping)) Watch(client, false);
        return;
    }
    if (Is(errorName, DBUS_ERROR_SERVICE_UNKNOWN) || Is(errorName, DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        Is(errorName, DBUS_ERROR_DISCONNECTED)) {
        if (flow_.Gone(client)) Watch(client, false);
        return;
    }
    // Any other answer, an error too, comes after the updates were read.
    flow_.Answered(client, ping);
}

DBusHandlerResult DdeBusServer::Filter(DBusConnection*, DBusMessage* message, void* self)
{
    auto* server = static_cast<DdeBusServer*>(self);
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
        Sender(message) == DBUS_SERVICE_DBUS) {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        // A link holder that leaves the bus takes its links with it.
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                  DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) &&
            !*newOwner && server->flow_.Gone(name))
            server->Watch(name, false);
    } else if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        server->log_.Error("channel", "the session bus is gone: " + server->busName_ + " is no longer served");
        server->CancelPings();
        server->flow_.Clear();
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void DdeBusServer::Watch(const std::string& client, bool on)
{
    if (!bus_.IsOpen()) return;
    // Not waited for: the bus takes the rule before any later message of this connection.
    const std::string rule = OwnerChangedRule(client);
    if (on) {
        // The null error is what keeps this call and the removal below from waiting for the bus.
        dbus_bus_add_match(bus_.Get(), rule.c_str(), nullptr);
    } else {
        dbus_bus_remove_match(bus_.Get(), rule.c_str(), nullptr);
    }
}

void DdeBusServer::CancelPings()
{
    for (DBusPendingCall* pending : pings_) {
        // A cancelled call no longer runs PingNotify, so the reference kept in pings_ has to be
        // released here.
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
    }
    pings_.clear();
}

}  // namespace driftsort
