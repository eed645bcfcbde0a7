/*
 * Runs dbus-daemon as a child process and passes on the address it prints, either as client
 * connections or as an environment variable for other processes.
 */
#include "PrivateBus.h"

#include <atomic>
#include <stdexcept>

#include "Waiting.h"

namespace driftsort::test {

PrivateBus::PrivateBus()
{
    daemon_.setProgram("dbus-daemon");
    // Without --nofork the daemon could detach from daemon_, and the destructor's kill would miss
    // it.
    daemon_.setArguments({"--session", "--nofork", "--nopidfile", "--print-address=1"});
    daemon_.start();
    if (!daemon_.waitForStarted(5000)) throw std::runtime_error("cannot start dbus-daemon");
    WaitFor([&] { return daemon_.canReadLine(); }, std::chrono::seconds(5));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) throw std::runtime_error("dbus-daemon printed no address");
}

PrivateBus::~PrivateBus()
{
    for (const auto& c : connections_)
        QDBusConnection::disconnectFromBus(c);
    daemon_.kill();
    daemon_.waitForFinished(2000);
}

QDBusConnection PrivateBus::Connect(const QString& name)
{
    static std::atomic<int> counter{0};
    // Qt hands back an existing connection when a name is reused, so the counter keeps each one
    // separate: "host" may become "host1@" plus the address.
    const QString unique = name + QString::number(++counter) + "@" + address_;
    connections_ << unique;
    return QDBusConnection::connectToBus(address_, unique);
}

QProcessEnvironment PrivateBus::Environment() const
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    return env;
}

}  // namespace driftsort::test
