#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace driftsort::test {

// A private session bus for one test, so tests run side by side.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    const QString& Address() const { return address_; }
    // A new client connection to this bus.
    QDBusConnection Connect(const QString& name);

private:
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

// A copy of the installation that ./x install made, in a temporary folder,
// with its own installation.ini pointing at folders inside the copy.
class Installation {
public:
    Installation();
    ~Installation();
    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path File(const std::string& name) const { return folder_ / name; }
    std::filesystem::path DriveE() const { return driveE_; }
    std::filesystem::path HostFolder() const { return hostFolder_; }
    // Rewrites installation.ini with these folders.
    void SetFolders(const std::filesystem::path& driveE, const std::filesystem::path& hostFolder);
    std::filesystem::path Marker() const;
    std::string Log() const;  // driftsort.log

private:
    std::filesystem::path folder_, driveE_, hostFolder_;
};

// Processes events until done() or the time is up; true when done.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
void Pump(std::chrono::milliseconds time);

class Installation;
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
    Installation& inst_;
    PrivateBus& bus_;
    QString exe_;
    QString service_;
    QProcess process_;
    QDBusConnection client_;
    QByteArray output_;
};

}  // namespace driftsort::test
