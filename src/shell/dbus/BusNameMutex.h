#pragma once
#include <QDBusConnection>
#include <QString>

#include "shell/SingleInstance.h"

namespace driftsort {

class Log;

// The mutex as the bus name mutex.<name> on the session bus: the bus refuses
// a second owner at once, and frees the name when its owner ends.
class BusNameMutex final : public SingleInstanceMutex {
public:
    BusNameMutex(QDBusConnection bus, Log& log, const QString& name = MutexName);
    ~BusNameMutex() override;

    InstanceClaim Acquire() override;
    void Release() override;

private:
    QDBusConnection bus_;
    Log& log_;
    QString busName_;
    bool owned_ = false;
};

}  // namespace driftsort
