/*
 * Runs installed programs as child processes on a private bus and talks to them from the test's
 * own client connection. Program prepares its environment on construction, Start launches it and
 * waits for its bus name, and the channel helpers all go through Call. Waiting is done by polling
 * conditions with WaitFor, and failures come back as values: an error text, false, an error
 * message or an empty variant.
 */
#include "BusProgram.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>

namespace driftsort::test {

namespace fs = std::filesystem;

std::optional<std::string> PlayHostRun(Installation& inst, PrivateBus& bus, const QStringList& args)
{
    QProcess sim;
    sim.setProcessEnvironment(bus.Environment());
    sim.start(QString::fromStdString(inst.File("driftsort-hostsim").string()), args);
    if (!WaitFor([&] { return sim.state() == QProcess::NotRunning; }, std::chrono::seconds(240))) {
        sim.kill();
        sim.waitForFinished();
        return "driftsort-hostsim did not end within 240 s";
    }
    // The exit code has a meaning only after a normal exit, so the exit status is tested first.
    if (sim.exitStatus() != QProcess::NormalExit || sim.exitCode() != 0)
        return "driftsort-hostsim failed: " + sim.readAllStandardError().toStdString();
    return std::nullopt;
}

Program::Program(Installation& inst, PrivateBus& bus, const std::string& exeName, QProcessEnvironment extra)
    : client_(bus.Connect("client"))
{
    exe_ = QString::fromStdString(inst.File(exeName).string());
    // Another name gets its own copy of the program beside the original, unless a file of that
    // name is already there.
    if (exeName != "DriftSort" && !fs::exists(inst.File(exeName)))
        fs::copy_file(inst.File("DriftSort"), inst.File(exeName));
    // The service name ends before the first dot, so Other.exe is found on the bus as dde.Other; a
    // name without a dot is used whole.
    service_ = QString::fromStdString(exeName.substr(0, exeName.find('.')));
    auto env = bus.Environment();
    if (!env.contains("QT_QPA_PLATFORM") || env.value("QT_QPA_PLATFORM").isEmpty())
        env.insert("QT_QPA_PLATFORM", "offscreen");
    // Inserted last, so the caller's values win over the bus environment and the offscreen
    // default.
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
    // A program that ends early stops the wait at once instead of using up the time limit. The
    // state test after it tells that case from a registered name.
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
    // Reading empties the process's buffer, so the text is collected in output_ and each call
    // returns everything so far.
    output_ += process_.readAllStandardError();
    return QString::fromUtf8(output_);
}

QDBusMessage Program::Call(const QString& service, const QString& path, const QString& interface, const QString& method,
                           const QList<QVariant>& args)
{
    auto msg = QDBusMessage::createMethodCall(service, path, interface, method);
    msg.setArguments(args);
    // Asynchronous, so that this process can serve the program (a host double) while it waits.
    auto pending = client_.asyncCall(msg, 15000);
    // One second longer than the call's own 15 s limit, so a timeout normally arrives as the bus's
    // error reply; test.Timeout covers the case where even that does not come.
    WaitFor([&] { return pending.isFinished(); }, std::chrono::seconds(16));
    return pending.isFinished() ? pending.reply() : QDBusMessage::createError("test.Timeout", "no answer");
}

QDBusMessage Program::Poke(const QString& item, const QString& data, const QString& topic, const QString& format)
{
    // The channel expects topic, item, format, data, which is not the order of this method's
    // parameters.
    return Call(BusName(), "/dde", "dde.Server", "Poke", {topic, item, format, data});
}

QDBusMessage Program::Request(const QString& item, const QString& topic, const QString& format)
{
    return Call(BusName(), "/dde", "dde.Server", "Request", {topic, item, format});
}

QString Program::Item(const QString& item)
{
    auto reply = Request(item);
    // An error comes back as its name in angle brackets, so a failed comparison shows the cause.
    if (reply.type() != QDBusMessage::ReplyMessage) return "<" + reply.errorName() + ">";
    // An answer of "12\r\n34" gives 12, and a reply without arguments gives an empty string.
    return reply.arguments().value(0).toString().section("\r\n", 0, 0);
}

QVariant Program::WindowProperty(const QString& className, const QString& property)
{
    auto reply = Call("window." + className, "/" + className, "org.freedesktop.DBus.Properties", "Get",
                      {QString("win.Window"), property});
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    // Properties.Get wraps its answer in a D-Bus variant, which is unwrapped here to the plain
    // value.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

}  // namespace driftsort::test
