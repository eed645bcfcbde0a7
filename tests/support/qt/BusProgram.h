#pragma once
// The installed program, started on a private session bus and driven from
// outside over it.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string>

#include "Installation.h"
#include "PrivateBus.h"
#include "Waiting.h"

namespace driftsort::test {

// Plays the installation's driftsort-hostsim on the bus with args, to its end;
// what went wrong when it failed, nothing when the run was played.
std::optional<std::string> PlayHostRun(Installation& inst, PrivateBus& bus, const QStringList& args);

// The installed program, started on a private bus.
class Program {
public:
    Program(Installation& inst, PrivateBus& bus, const std::string& exeName = "DriftSort",
            QProcessEnvironment extra = {});
    ~Program();

    bool Start();  // true once dde.<service> is on the bus
    bool WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(15));
    bool Running() const;
    QProcess& Process() { return process_; }
    QString Output();  // stderr so far

    // Channel calls through the client connection.
    QDBusMessage Poke(const QString& item, const QString& data, const QString& topic = "ff",
                      const QString& format = "CF_TEXT");
    QDBusMessage Request(const QString& item, const QString& topic = "ff", const QString& format = "CF_TEXT");
    QString Item(const QString& item);  // the item's first line
    QDBusMessage Call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QList<QVariant>& args = {});
    QVariant WindowProperty(const QString& className, const QString& property);

    QDBusConnection& Client() { return client_; }
    QString BusName() const { return "dde." + service_; }

private:
    QString exe_;
    QString service_;
    QProcess process_;
    QDBusConnection client_;
    QByteArray output_;
};

}  // namespace driftsort::test
