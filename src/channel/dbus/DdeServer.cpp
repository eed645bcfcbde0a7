/*
 * Offers the conversation items on D-Bus through Qt, as an object on a connection handed in by the
 * caller. Client calls arrive at the public methods, which convert to UTF-8, ask the items and
 * turn a refusal into an error reply. Changes come back through the sink to SendAdvise and
 * Deliver, which limit the bytes each link holder has not yet been seen to read. Ping and
 * PingAnswered lower that count, send what was held back or drop the holder.
 */
#include "channel/dbus/DdeServer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <algorithm>

#include "channel/ConversationItems.h"
#include "common/Log.h"
#include "ddeserveradaptor.h"

namespace driftsort {

namespace {
// The items work on UTF-8 bytes, so sizes and comparisons are made after this conversion.
std::string Utf8(const QString& s) { return s.toStdString(); }

const QString Topic = QString::fromUtf8(ConversationItems::Topic.data(), ConversationItems::Topic.size());
const std::string TextFormat(ConversationItems::TextFormat);
// Added to each update, so that many tiny ones also reach the limit.
constexpr qint64 SignalOverhead = 200;  // header, path, interface, names
}  // namespace

DdeServer::DdeServer(ConversationItems& items, QDBusConnection bus, Log& log, QObject* parent)
    : QObject(parent), items_(items), bus_(bus), log_(log)
{
    // The adaptor is a child of this object, which deletes it. It has to exist before
    // registerObject exports the interface.
    new DdeServerAdaptor(this);
    watcher_.setConnection(bus_);
    // Only the loss of a name matters, as it ends the client's links.
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &DdeServer::ClientLeft);
    // The passed text is ignored, because Deliver reads the item again when it sends.
    items_.SetAdviseSink([this](const std::string& item, const std::string&) { SendAdvise(item); });
}

// The sink captures this and must not be called once the server is gone.
DdeServer::~DdeServer() { items_.SetAdviseSink({}); }

bool DdeServer::Register(const QString& service)
{
    // The object comes before the name, so a client that sees the name appear already finds /dde.
    if (!bus_.registerObject("/dde", this)) {
        log_.Error("channel", "cannot register /dde on the session bus");
        return false;
    }
    busName_ = "dde." + service;
    if (!bus_.registerService(busName_)) {
        log_.Error("channel", "cannot own " + Utf8(busName_) + ": " + Utf8(bus_.lastError().message()));
        return false;
    }
    log_.Info("channel", "serving " + Utf8(busName_));
    return true;
}

void DdeServer::Unregister()
{
    // Empty when Register never got as far as the name.
    if (!busName_.isEmpty()) bus_.unregisterService(busName_);
    bus_.unregisterObject("/dde");
    busName_.clear();
}

// Answers the call being handled, so it works only inside one; Qt then sends no normal reply when
// the method returns.
void DdeServer::NotProcessed(const QString& what) { sendErrorReply(NotProcessedError, what); }

void DdeServer::Poke(const QString& topic, const QString& item, const QString& format, const QString& data)
{
    // The limit is in UTF-8 bytes, not QString length: "试" has length 1 but counts 3.
    const std::string bytes = Utf8(data);
    if (items_.Poke(Utf8(topic), Utf8(item), Utf8(format), bytes) == DdeResult::Processed) return;
    // The items give no reason for a refusal, so the size is tested again to name it.
    if (bytes.size() > ConversationItems::MaxPokeSize && items_.IsItem(Utf8(topic), Utf8(item))) {
        log_.Warning("channel", "poke of " + std::to_string(bytes.size()) + " bytes into " + Utf8(item) + " from " +
                                    Utf8(message().service()) + " refused: an item holds at most " +
                                    std::to_string(ConversationItems::MaxPokeSize) + " bytes");
        NotProcessed(QString("poke of %1 bytes refused: an item holds at most %2")
                         .arg(bytes.size())
                         .arg(ConversationItems::MaxPokeSize));
        return;
    }
    NotProcessed("poke of " + topic + "/" + item + " in " + format + " not processed");
}

QString DdeServer::Request(const QString& topic, const QString& item, const QString& format)
{
    auto data = items_.Request(Utf8(topic), Utf8(item), Utf8(format));
    if (!data) {
        NotProcessed("request of " + topic + "/" + item + " in " + format + " not processed");
        // Not sent to the client, which already has the error reply.
        return {};
    }
    return QString::fromStdString(*data);
}

void DdeServer::Execute(const QString& topic, const QString&)
{
    if (items_.Execute(Utf8(topic)) == DdeResult::NotProcessed) NotProcessed("execute on " + topic + " not processed");
}

void DdeServer::StartAdvise(const QString& topic, const QString& item, const QString& format)
{
    if (items_.CanAdvise(Utf8(topic), Utf8(item), Utf8(format)) == DdeResult::NotProcessed) {
        NotProcessed("advise on " + topic + "/" + item + " in " + format + " not processed");
        return;
    }
    // The sender's bus name is the key, so links belong to the connection that made them.
    const QString client = message().service();
    auto it = holders_.find(client);
    if (it == holders_.end()) {
        it = holders_.insert(client, {});
        // Lets PingAnswered ignore an answer meant for an earlier holder of the same name.
        it->generation = ++generations_;
        // Once per client, matching the single removal in Drop.
        watcher_.addWatchedService(client);
    }
    it->items.insert(item);
}

void DdeServer::StopAdvise(const QString& topic, const QString& item)
{
    // Only links on real items are kept, so that names from clients take no memory.
    if (!items_.IsItem(Utf8(topic), Utf8(item))) {
        NotProcessed("stop of advise on " + topic + "/" + item + " not processed");
        return;
    }
    const QString client = message().service();
    auto it = holders_.find(client);
    // Having no links is no error; the call still gets its empty reply.
    if (it == holders_.end()) return;
    it->items.remove(item);
    // A held-back update must not be sent after its link has ended.
    it->owed.remove(item);
    // Without links there is nothing left to watch or count, so the client is treated as if it had
    // left.
    if (it->items.isEmpty()) ClientLeft(client);
}

void DdeServer::SendAdvise(const std::string& item)
{
    const QString name = QString::fromStdString(item);
    // Deliver must not remove holders, which would upset this iteration.
    for (auto it = holders_.begin(); it != holders_.end(); ++it)
        if (it->items.contains(name)) Deliver(it.key(), *it, name);
}

void DdeServer::Deliver(const QString& client, Holder& holder, const QString& item)
{
    const std::string data = items_.Request(Utf8(Topic), Utf8(item), TextFormat).value_or(std::string());
    const qint64 size = static_cast<qint64>(data.size()) + SignalOverhead;
    // With nothing unread an update goes out whatever its size; one above the limit could
    // otherwise never be sent.
    if (holder.unread > 0 && holder.unread + size > MaxUnreadBytes) {
        holder.owed.insert(item);  // only its newest value will matter
        return;
    }
    // The newest value goes out now, so nothing older is owed for this item.
    holder.owed.remove(item);
    auto signal = QDBusMessage::createTargetedSignal(client, "/dde", "dde.Server", "Advise");
    signal << Topic << item << QString::fromStdString(data);
    if (!bus_.send(signal)) {
        log_.Warning("channel", "advise to " + Utf8(client) + " not sent");
        return;
    }
    // Only sent bytes count, as only those can be covered by a ping.
    holder.unread += size;
    if (!holder.pinging) Ping(client, holder);
}

void DdeServer::Ping(const QString& client, Holder& holder)
{
    // The bus keeps the order of what it passes on: an answer means all sent before it was read.
    holder.pinging = true;
    const auto ping = QDBusMessage::createMethodCall(client, "/", "org.freedesktop.DBus.Peer", "Ping");
    // A child of this server, so a ping still under way goes with it and cannot call back later.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ping, PingTimeoutMs), this);
    // covered keeps the count as of now: bytes sent after the ping stay unread when it is
    // answered.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, client, generation = holder.generation, covered = holder.unread](QDBusPendingCallWatcher* w) {
                // Deleted later and not at once, since the watcher is the sender of the signal
                // being handled.
                w->deleteLater();
                PingAnswered(client, generation, covered, w->error());
            });
}

void DdeServer::PingAnswered(const QString& client, quint64 generation, qint64 covered, const QDBusError& error)
{
    auto it = holders_.find(client);
    // The holder was dropped or replaced while the ping was under way.
    if (it == holders_.end() || it->generation != generation) return;
    it->pinging = false;
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        log_.Warning("channel", "advise links of " + Utf8(client) + " dropped: it has not read its updates for " +
                                    std::to_string(PingTimeoutMs / 1000) + " s (" + std::to_string(it->unread) +
                                    " bytes unread)");
        Drop(client);
        return;
    case QDBusError::ServiceUnknown:
    // The client is gone, so there is nothing to warn about.
    case QDBusError::Disconnected: Drop(client); return;
    default:  // any answer, an error too, comes after the updates were read
        break;
    }
    // 1203 unread with 703 covered leaves 500 for the next ping.
    it->unread = std::max<qint64>(0, it->unread - covered);
    // A copy, since Deliver changes the holder's own set while the loop runs.
    const QSet<QString> owed = it->owed;
    for (const QString& item : owed)
        Deliver(client, *it, item);
    // Deliver may have sent nothing and so started no ping; the remaining bytes still need one to
    // be cleared.
    if (it->unread > 0 && !it->pinging) Ping(client, *it);
}

void DdeServer::Drop(const QString& client)
{
    holders_.remove(client);
    // Ends the watch with the entry, so that a later StartAdvise sets up both again.
    watcher_.removeWatchedService(client);
}

// Runs when the watcher reports a lost name and when StopAdvise ends the last link.
void DdeServer::ClientLeft(const QString& client) { Drop(client); }

}  // namespace driftsort
