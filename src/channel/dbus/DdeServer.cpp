#include "channel/dbus/DdeServer.h"

#include <QDBusMessage>

#include "channel/ConversationItems.h"
#include "common/Log.h"
#include "ddeserveradaptor.h"

namespace driftsort {

namespace {
std::string Utf8(const QString& s) { return s.toStdString(); }
}  // namespace

DdeServer::DdeServer(ConversationItems& items, QDBusConnection bus, Log& log, QObject* parent)
    : QObject(parent), items_(items), bus_(bus), log_(log)
{
    new DdeServerAdaptor(this);
    watcher_.setConnection(bus_);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &DdeServer::ClientLeft);
    items_.SetAdviseSink([this](const std::string& item, const std::string& data) { SendAdvise(item, data); });
}

DdeServer::~DdeServer() { items_.SetAdviseSink({}); }

bool DdeServer::Register(const QString& service)
{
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
    if (!busName_.isEmpty()) bus_.unregisterService(busName_);
    bus_.unregisterObject("/dde");
    busName_.clear();
}

void DdeServer::NotProcessed(const QString& what) { sendErrorReply(NotProcessedError, what); }

void DdeServer::Poke(const QString& topic, const QString& item, const QString& format, const QString& data)
{
    if (items_.Poke(Utf8(topic), Utf8(item), Utf8(format), Utf8(data)) == DdeResult::NotProcessed)
        NotProcessed("poke of " + topic + "/" + item + " in " + format + " not processed");
}

QString DdeServer::Request(const QString& topic, const QString& item, const QString& format)
{
    auto data = items_.Request(Utf8(topic), Utf8(item), Utf8(format));
    if (!data) {
        NotProcessed("request of " + topic + "/" + item + " in " + format + " not processed");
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
    const QString client = message().service();
    links_[item].insert(client);
    watcher_.addWatchedService(client);
}

void DdeServer::StopAdvise(const QString& topic, const QString& item)
{
    if (!items_.KnowsTopic(Utf8(topic))) {
        NotProcessed("stop of advise on " + topic + " not processed");
        return;
    }
    links_[item].remove(message().service());
}

void DdeServer::SendAdvise(const std::string& item, const std::string& data)
{
    const auto it = links_.constFind(QString::fromStdString(item));
    if (it == links_.constEnd()) return;
    for (const QString& client : *it) {
        auto signal = QDBusMessage::createTargetedSignal(client, "/dde", "dde.Server", "Advise");
        signal << QString::fromUtf8(ConversationItems::Topic.data(), ConversationItems::Topic.size())
               << QString::fromStdString(item) << QString::fromStdString(data);
        if (!bus_.send(signal)) log_.Warning("channel", "advise to " + Utf8(client) + " not sent");
    }
}

void DdeServer::ClientLeft(const QString& client)
{
    for (auto& holders : links_)
        holders.remove(client);
    watcher_.removeWatchedService(client);
}

}  // namespace driftsort
