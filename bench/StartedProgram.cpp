/*
 * Starts a program that serves the dde channel, times it to its first answer and reads its
 * resident set. The constructor only fills in the QProcess; StartAndWait launches it, repeats Ask
 * until a reply comes, then looks up the pid that owns the bus name. Stop and the destructor
 * signal that pid through Terminate. CheckPrivateBus belongs before a start, because an answer is
 * recognised by its bus name alone.
 */
#include "StartedProgram.h"

#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>
#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>

namespace driftsort::bench {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

void CheckPrivateBus()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw std::runtime_error("no session bus (run under dbus-run-session)");
    auto owned = bus.interface()->isServiceRegistered("mutex.Qevra");
    if (owned.isValid() && owned.value())
        throw std::runtime_error("another DriftSort holds this session bus; use a private one (dbus-run-session)");
}

StartedProgram::StartedProgram(const std::filesystem::path& exe, QStringList arguments, QString service,
                               const std::filesystem::path& errors, QStringList wrapper)
    : service_("dde." + std::move(service)), errors_(errors.string())
{
    const QString program = QString::fromStdString(exe.string());
    // The wrapper's first entry becomes the program and its remaining entries come before the real
    // command: {strace, -c} around P with argument a runs strace with -c P a.
    if (wrapper.isEmpty()) {
        process_.setProgram(program);
        process_.setArguments(std::move(arguments));
    } else {
        process_.setProgram(wrapper.takeFirst());
        process_.setArguments(wrapper << program << arguments);
    }
    process_.setWorkingDirectory(QString::fromStdString(exe.parent_path().string()));
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QString::fromStdString(errors_), QIODevice::Append);
}

StartedProgram::~StartedProgram()
{
    // Only the processes started here, by their ids.
    if (process_.state() == QProcess::NotRunning) return;
    Terminate();
    if (!process_.waitForFinished(10000)) {
        // The program is killed before its wrapper, since killing the wrapper alone could leave
        // the program running.
        if (programPid_ > 0) ::kill(pid_t(programPid_), SIGKILL);
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// The program, not its wrapper: strace passes no SIGTERM on to the program
// it runs.
void StartedProgram::Terminate()
{
    if (programPid_ > 0)
        ::kill(pid_t(programPid_), SIGTERM);
    else
        process_.terminate();
}

double StartedProgram::StartAndWait()
{
    // Taken before start(), so the figure includes creating the process and its exec.
    const auto start = Clock::now();
    process_.start();
    if (!process_.waitForStarted(10000)) throw std::runtime_error("cannot start " + process_.program().toStdString());
    for (;;) {
        if (Ask()) {
            const double ms = Ms(Clock::now() - start);
            // Looked up after ms is taken, so it costs the figure nothing. A failed lookup leaves
            // 0, and Terminate then signals the QProcess child instead.
            const auto pid = QDBusConnection::sessionBus().interface()->servicePid(service_);
            programPid_ = pid.isValid() ? qint64(pid.value()) : 0;
            return ms;
        }
        // Checked only between calls, so a call that blocks in Ask can carry the wait past 30
        // seconds.
        if (process_.state() == QProcess::NotRunning || Clock::now() - start > std::chrono::seconds(30))
            throw std::runtime_error(process_.program().toStdString() + " ended or did not answer on " +
                                     service_.toStdString() + "; see " + errors_);
        QThread::usleep(200);
    }
}

// An error reply, such as the one for a name nobody owns yet, gives false, so StartAndWait can
// simply ask again.
bool StartedProgram::Ask()
{
    auto call = QDBusMessage::createMethodCall(service_, "/dde", "dde.Server", "Request");
    call.setArguments({QString("ff"), QString("shua"), QString("CF_TEXT")});
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

double StartedProgram::RssMiB() const
{
    std::ifstream status("/proc/" + std::to_string(process_.processId()) + "/status");
    std::string line;
    // The kernel gives VmRSS in kB, so a line with 51200 returns 50.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    throw std::runtime_error("no VmRSS for " + process_.program().toStdString());
}

void StartedProgram::Stop()
{
    Terminate();
    if (!process_.waitForFinished(10000)) throw std::runtime_error(process_.program().toStdString() + " did not end");
}

}  // namespace driftsort::bench
