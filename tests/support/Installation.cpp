/*
 * Builds the surroundings of an end-to-end test: a bus of its own, a throwaway copy of the
 * installation, and the program or the host simulator started as child processes on that bus. The
 * waits go through WaitFor or Pump, which keep this process's events running, so a host double
 * living in the test can answer the program meanwhile. The bus and the installation must outlive a
 * Program, which keeps references to both. Setup that cannot work throws, while timeouts come back
 * as values.
 */
#include "Installation.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace driftsort::test {

namespace fs = std::filesystem;

// Runs for the full time whatever happens, for tests that must show that something does not occur.
void Pump(std::chrono::milliseconds time)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < time.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so the short sleep keeps the loop
        // from spinning.
        QThread::msleep(5);
    }
}

// done is asked before the clock, so a condition that already holds succeeds even with a limit of
// 0.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

std::optional<std::string> PlayHostRun(Installation& inst, PrivateBus& bus, const QStringList& args)
{
    QProcess sim;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    sim.setProcessEnvironment(env);
    sim.start(QString::fromStdString((inst.Folder() / "driftsort-hostsim").string()), args);
    if (!WaitFor([&] { return sim.state() == QProcess::NotRunning; }, std::chrono::seconds(240))) {
        sim.kill();
        sim.waitForFinished();
        return "driftsort-hostsim did not end within 240 s";
    }
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (sim.exitStatus() != QProcess::NormalExit || sim.exitCode() != 0)
        return "driftsort-hostsim failed: " + sim.readAllStandardError().toStdString();
    return std::nullopt;
}

PrivateBus::PrivateBus()
{
    daemon_.setProgram("dbus-daemon");
    // --nofork keeps the daemon as our direct child, so the destructor's kill reaches it. The
    // address goes to standard output, where it is read below.
    daemon_.setArguments({"--session", "--nofork", "--nopidfile", "--print-address=1"});
    daemon_.start();
    if (!daemon_.waitForStarted(5000)) throw std::runtime_error("cannot start dbus-daemon");
    // The result needs no check here: without a line the address stays empty, and that throws
    // below.
    WaitFor([&] { return daemon_.canReadLine(); }, std::chrono::seconds(5));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) throw std::runtime_error("dbus-daemon printed no address");
}

PrivateBus::~PrivateBus()
{
    // Qt holds named connections in a global table until they are disconnected by name.
    for (const auto& c : connections_)
        QDBusConnection::disconnectFromBus(c);
    daemon_.kill();
    daemon_.waitForFinished(2000);
}

QDBusConnection PrivateBus::Connect(const QString& name)
{
    // connectToBus hands back the existing connection when a name is used twice, so a running
    // number keeps them apart: "client" becomes "client1@" and the bus address, then "client2@"
    // and so on.
    static std::atomic<int> counter{0};
    const QString unique = name + QString::number(++counter) + "@" + address_;
    connections_ << unique;
    return QDBusConnection::connectToBus(address_, unique);
}

Installation::Installation()
{
    const char* source = std::getenv("DRIFTSORT_INSTALL");
    if (!source || !*source) throw std::runtime_error("DRIFTSORT_INSTALL is not set; run the tests through ./x test");
    // mkdtemp writes the final name over the X's, so this must be a writable array. The copy goes
    // one level below, and the destructor removes the whole temporary folder.
    char pattern[] = "/tmp/driftsort-e2e-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
    folder_ = fs::path(pattern) / "install";
    fs::copy(source, folder_, fs::copy_options::recursive);
    // A log or drive E content that came along with the copy is dropped, so the test sees only
    // what its own run writes.
    fs::remove(folder_ / "driftsort.log");
    fs::remove_all(folder_ / "E");
    fs::create_directories(folder_ / "E");
    SetFolders(folder_ / "E", folder_ / "host");
}

void Installation::SetFolders(const fs::path& driveE, const fs::path& hostFolder)
{
    driveE_ = driveE;
    hostFolder_ = hostFolder;
    // The file is replaced as a whole, so the database section has to be written again along with
    // the folders.
    std::ofstream ini(folder_ / "installation.ini", std::ios::trunc);
    ini << "[folders]\nDriveE=" << driveE.string() << "\nHostFolder=" << hostFolder.string()
        << "\n[database]\nDataPassword=qoxtir\n";
    ini.close();
    fs::permissions(folder_ / "installation.ini", fs::perms::owner_read | fs::perms::owner_write);
}

Installation::~Installation()
{
    std::error_code ec;
    // Setting DRIFTSORT_KEEP to any value, even an empty one, keeps the folder for a look
    // afterwards. The error code keeps a failed removal from throwing out of the destructor.
    if (!std::getenv("DRIFTSORT_KEEP")) fs::remove_all(folder_.parent_path(), ec);
}

fs::path Installation::Marker() const { return HostFolder() / "plugins" / "脚本插件" / "KeyFunc.SCP"; }

// Gives an empty string when there is no log.
std::string Installation::Log() const
{
    std::ifstream in(folder_ / "driftsort.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Program::Program(Installation& inst, PrivateBus& bus, const std::string& exeName, QProcessEnvironment extra)
    : inst_(inst), bus_(bus), client_(bus.Connect("client"))
{
    exe_ = QString::fromStdString((inst.Folder() / exeName).string());
    // Another name is served by a copy of DriftSort under that name, made once per installation.
    if (exeName != "DriftSort" && !fs::exists(inst.Folder() / exeName))
        fs::copy_file(inst.Folder() / "DriftSort", inst.Folder() / exeName);
    // The service is the name up to its first dot: "DriftSort.exe" gives "DriftSort" and the bus
    // name dde.DriftSort. Without a dot the whole name is taken.
    service_ = QString::fromStdString(exeName.substr(0, exeName.find('.')));
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    if (!env.contains("QT_QPA_PLATFORM") || env.value("QT_QPA_PLATFORM").isEmpty())
        env.insert("QT_QPA_PLATFORM", "offscreen");
    // Inserted last, so the test's own values win over the ones set above.
    for (const auto& key : extra.keys())
        env.insert(key, extra.value(key));
    process_.setProcessEnvironment(env);
    process_.setProgram(exe_);
    process_.setWorkingDirectory(QString::fromStdString(inst.Folder().string()));
}

Program::~Program()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

bool Program::Start()
{
    process_.start();
    if (!process_.waitForStarted(5000)) return false;
    // The wait ends early when the process dies, so a crash at start does not cost the full 10 s.
    // The state is then checked once more to tell that case from a registered name.
    return WaitFor([&] {
               if (process_.state() == QProcess::NotRunning) return true;
               auto r = client_.interface()->isServiceRegistered(BusName());
               return r.isValid() && r.value();
           }) &&
           process_.state() == QProcess::Running;
}

bool Program::WaitForExit(std::chrono::milliseconds limit)
{
    return WaitFor([&] { return process_.state() == QProcess::NotRunning; }, limit);
}

bool Program::Running() const { return process_.state() == QProcess::Running; }

QString Program::Output()
{
    // Reading empties the process's buffer, so the text is gathered here and a later call still
    // returns all of it.
    output_ += process_.readAllStandardError();
    return QString::fromUtf8(output_);
}

QDBusMessage Program::Call(const QString& service, const QString& path, const QString& interface, const QString& method,
                           const QList<QVariant>& args)
{
    auto msg = QDBusMessage::createMethodCall(service, path, interface, method);
    msg.setArguments(args);
    QDBusMessage reply;
    bool done = false;
    // Asynchronous, so that this process can serve the program (a host double) while it waits.
    auto pending = client_.asyncCall(msg, 15000);
    // One second longer than the call's own 15 s, so a timeout normally arrives as the bus's error
    // reply and "test.Timeout" is the last resort.
    WaitFor([&] { return pending.isFinished(); }, std::chrono::seconds(16));
    done = pending.isFinished();
    return done ? pending.reply() : QDBusMessage::createError("test.Timeout", "no answer");
}

QDBusMessage Program::Poke(const QString& item, const QString& data, const QString& topic, const QString& format)
{
    // On the bus the topic comes first and the data last, unlike the order of the parameters here.
    return Call(BusName(), "/dde", "dde.Server", "Poke", {topic, item, format, data});
}

QDBusMessage Program::Request(const QString& item, const QString& topic, const QString& format)
{
    return Call(BusName(), "/dde", "dde.Server", "Request", {topic, item, format});
}

// A failed request gives the error name in angle brackets, which shows up in a failed comparison.
// Otherwise the text is cut at the first line end: "0\r\n1" gives "0".
QString Program::Item(const QString& item)
{
    auto reply = Request(item);
    if (reply.type() != QDBusMessage::ReplyMessage) return "<" + reply.errorName() + ">";
    return reply.arguments().value(0).toString().section("\r\n", 0, 0);
}

QVariant Program::WindowProperty(const QString& className, const QString& property)
{
    auto reply = Call("window." + className, "/" + className, "org.freedesktop.DBus.Properties", "Get",
                      {QString("win.Window"), property});
    // An error gives an invalid QVariant. A good reply holds the value wrapped in a D-Bus variant,
    // which is unpacked below.
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

}  // namespace driftsort::test
