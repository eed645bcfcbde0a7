/*
 * Times one poll tick of another process from outside, by keeping a ping outstanding on a private
 * session bus connection and noting when the answers and the "Advise" signal are read. TimeTick
 * clears the marks, sends the first ping and pumps the connection; libdbus hands each message
 * through Filter to OnMessage, which sets the marks and sends the next ping. Pump and filter run
 * on the calling thread and share answered_, acknowledged_, ended_, reads_ and failure_ without a
 * lock. Poke and StartAdvise are blocking calls made between measurements.
 */
#include "BusProbe.h"

#include <dbus/dbus.h>

#include <stdexcept>
#include <utility>

namespace driftsort::bench {

namespace {

constexpr const char* Path = "/dde";
constexpr const char* Interface = "dde.Server";
constexpr int CallTimeoutMs = 10000;

// Copies the text before dbus_error_free releases it.
std::string ErrorText(DBusError& error)
{
    std::string text = error.message ? error.message : "unknown error";
    dbus_error_free(&error);
    return text;
}

DBusHandlerResult Filter(DBusConnection*, DBusMessage* message, void* probe)
{
    return DBusHandlerResult(static_cast<BusProbe*>(probe)->OnMessage(message));
}

}  // namespace

BusProbe::BusProbe(std::string busName) : busName_(std::move(busName))
{
    DBusError error;
    dbus_error_init(&error);
    // A private connection belongs to this object alone, so the destructor has to close it before
    // the last unref.
    bus_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus_) throw std::runtime_error("the probe cannot reach the session bus: " + ErrorText(error));
    // libdbus ends the process by default when the bus goes away; switched off, the loss reaches
    // TimeTick as an exception.
    dbus_connection_set_exit_on_disconnect(bus_, false);
    if (!dbus_connection_add_filter(bus_, Filter, this, nullptr))
        throw std::runtime_error("the probe cannot watch its connection");
}

BusProbe::~BusProbe()
{
    dbus_connection_remove_filter(bus_, Filter, this);
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
}

// Sends a and b, then c and d where given, and blocks for the reply. The caller owns the reply and
// must unref it. An error reply or a timeout comes back as null and is thrown.
DBusMessage* BusProbe::Call(const char* method, const std::string& a, const std::string& b, const std::string* c,
                            const std::string* d)
{
    DBusMessage* call = dbus_message_new_method_call(busName_.c_str(), Path, Interface, method);
    const char* args[] = {a.c_str(), b.c_str(), c ? c->c_str() : nullptr, d ? d->c_str() : nullptr};
    dbus_message_append_args(call, DBUS_TYPE_STRING, &args[0], DBUS_TYPE_STRING, &args[1], DBUS_TYPE_INVALID);
    if (c) dbus_message_append_args(call, DBUS_TYPE_STRING, &args[2], DBUS_TYPE_INVALID);
    if (d) dbus_message_append_args(call, DBUS_TYPE_STRING, &args[3], DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, call, CallTimeoutMs, &error);
    dbus_message_unref(call);
    if (!reply) throw std::runtime_error(std::string(method) + " on " + busName_ + ": " + ErrorText(error));
    return reply;
}

void BusProbe::Poke(const std::string& item, const std::string& text)
{
    const std::string format = "CF_TEXT";
    dbus_message_unref(Call("Poke", "ff", item, &format, &text));
}

void BusProbe::StartAdvise(const std::string& item)
{
    const std::string format = "CF_TEXT";
    dbus_message_unref(Call("StartAdvise", "ff", item, &format, nullptr));
}

void BusProbe::SendPing()
{
    DBusMessage* ping = dbus_message_new_method_call(busName_.c_str(), "/", DBUS_INTERFACE_PEER, "Ping");
    // The serial stored here is how OnMessage knows the answer to this ping from other replies.
    if (!ping || !dbus_connection_send(bus_, ping, &pingSerial_)) failure_ = "cannot send a ping";
    if (ping) dbus_message_unref(ping);
    // Without the flush the ping could wait in the outgoing queue, and the answer would seem later
    // than it was.
    dbus_connection_flush(bus_);
}

int BusProbe::OnMessage(DBusMessage* message)
{
    // Taken first, so that looking into the message adds nothing to the time.
    const auto now = Clock::now();
    const int type = dbus_message_get_type(message);
    if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
        dbus_message_get_reply_serial(message) == pingSerial_ && pingSerial_ != 0) {
        if (type == DBUS_MESSAGE_TYPE_ERROR) {
            failure_ = std::string("a ping was refused: ") + dbus_message_get_error_name(message);
        } else if (measuring_ && !acknowledged_) {
            answered_ = now;
            // TimeTick raises reads_ before each dispatch, so messages of one round share a
            // number: an answer in round 5 and the "0" in round 5 are too late, 5 and 6 can be
            // told apart.
            answeredInRead_ = reads_;
            SendPing();
        } else if (measuring_) {
            // No further ping is sent, which ends the chain.
            ended_ = now;
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_signal(message, Interface, "Advise")) {
        const char *topic = nullptr, *item = nullptr, *data = nullptr;
        if (measuring_ && !acknowledged_ &&
            dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &topic, DBUS_TYPE_STRING, &item, DBUS_TYPE_STRING,
                                  &data, DBUS_TYPE_INVALID) &&
            std::string(item) == "shua" && data[0] == '0') {
            acknowledged_ = now;
            // Read together with the answer before it, the two cannot be told apart.
            tooLate_ = !answered_ || answeredInRead_ == reads_;
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void BusProbe::DispatchAll()
{
    while (dbus_connection_dispatch(bus_) == DBUS_DISPATCH_DATA_REMAINS) {
    }
}

BusProbe::Timing BusProbe::TimeTick(Clock::duration timeout)
{
    DispatchAll();  // what came before: the advise of the poked "1", the server's pings
    measuring_ = true;
    answered_.reset();
    acknowledged_.reset();
    ended_.reset();
    tooLate_ = false;
    failure_.clear();
    SendPing();
    const auto deadline = Clock::now() + timeout;
    while (!ended_ && failure_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (!dbus_connection_read_write(bus_, int(left))) failure_ = "the probe lost the session bus";
        // Has to be raised before the dispatch, since OnMessage compares answers by it.
        ++reads_;
        DispatchAll();
    }
    measuring_ = false;
    if (!failure_.empty()) throw std::runtime_error(failure_);
    // The last ping's answer, if it has not come, is taken by the next tick's dispatch.
    Timing t;
    if (!acknowledged_) return t;
    // With no answer after the "0", the end is unknown; only acknowledged is filled in, and start
    // and end keep their defaults.
    if (tooLate_ || !ended_) {
        t.outcome = Outcome::TooLate;
        t.tick.acknowledged = *acknowledged_;
        return t;
    }
    t.outcome = Outcome::Timed;
    t.tick = {*answered_, *acknowledged_, *ended_};
    return t;
}

}  // namespace driftsort::bench
