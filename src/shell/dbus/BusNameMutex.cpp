/*
 * Claims a name on the message bus and remembers in owned_ that it was granted, so that releasing,
 * by call or by destructor, gives up only a name obtained here. A bus that cannot be reached or
 * asked is logged and reported apart from a name already taken.
 */
#include "shell/dbus/BusNameMutex.h"

#include <QDBusConnectionInterface>

#include "common/Log.h"

namespace driftsort {

BusNameMutex::BusNameMutex(QDBusConnection bus, Log& log, const QString& name)
    : bus_(bus), log_(log), busName_("mutex." + name)
{
}

BusNameMutex::~BusNameMutex() { Release(); }

InstanceClaim BusNameMutex::Acquire()
{
    if (!bus_.isConnected()) {
        log_.Error("single instance", "no session bus: " + bus_.lastError().message().toStdString());
        return InstanceClaim::Unavailable;
    }
    // Never queued: a waiting second owner would get the name when the first ends.
    auto reply = bus_.interface()->registerService(busName_, QDBusConnectionInterface::DontQueueService,
                                                   QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        log_.Error("single instance",
                   "cannot ask for " + busName_.toStdString() + ": " + reply.error().message().toStdString());
        return InstanceClaim::Unavailable;
    }
    // A valid reply can still be a refusal; owned_ is then not set, and Release leaves the other
    // owner's name alone.
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) return InstanceClaim::HeldByAnother;
    owned_ = true;
    return InstanceClaim::Owned;
}

void BusNameMutex::Release()
{
    if (!owned_) return;
    // Cleared so that the destructor does nothing after an explicit Release.
    owned_ = false;
    if (bus_.isConnected()) bus_.interface()->unregisterService(busName_);
}

}  // namespace driftsort
