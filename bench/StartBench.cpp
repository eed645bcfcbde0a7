#include "StartBench.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace driftsort::bench {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr const char* ProgramService = "DriftSort";
constexpr const char* BareService = "DriftSortBare";

class Started {
public:
    Started(const std::filesystem::path& exe, QStringList arguments, QString service,
            const std::filesystem::path& errors)
        : service_("dde." + std::move(service)), errors_(errors.string())
    {
        process_.setProgram(QString::fromStdString(exe.string()));
        process_.setArguments(std::move(arguments));
        process_.setWorkingDirectory(QString::fromStdString(exe.parent_path().string()));
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QString::fromStdString(errors_), QIODevice::Append);
    }
    ~Started()
    {
        // Only the process started here, by its id.
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    // Exec to the first answered Request, in ms.
    double StartAndWait()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const auto start = Clock::now();
        process_.start();
        if (!process_.waitForStarted(10000))
            throw std::runtime_error("cannot start " + process_.program().toStdString());
        for (;;) {
            if (Ask()) return Ms(Clock::now() - start);
            if (process_.state() == QProcess::NotRunning || Clock::now() - start > std::chrono::seconds(30))
                throw std::runtime_error(process_.program().toStdString() + " ended or did not answer on " +
                                         service_.toStdString() + "; see " + errors_);
            QThread::usleep(200);
        }
    }
    bool Ask()
    {
        auto call = QDBusMessage::createMethodCall(service_, "/dde", "dde.Server", "Request");
        call.setArguments({QString("ff"), QString("shua"), QString("CF_TEXT")});
        const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    double RssMiB() const
    {
        std::ifstream status("/proc/" + std::to_string(process_.processId()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
        throw std::runtime_error("no VmRSS for " + process_.program().toStdString());
    }
    void Stop()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            throw std::runtime_error(process_.program().toStdString() + " did not end");
    }

private:
    QProcess process_;
    QString service_;
    std::string errors_;
};

void CheckBus()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw std::runtime_error("no session bus (run under dbus-run-session)");
    auto owned = bus.interface()->isServiceRegistered("mutex.Qevra");
    if (owned.isValid() && owned.value())
        throw std::runtime_error("another DriftSort holds this session bus; use a private one (dbus-run-session)");
}

// The resident set once it has stopped moving: no more than 64 KiB over a
// second, that is over two of the program's poll ticks (at most 15 s).
double SettledRss(const std::function<double()>& read)
{
    constexpr double Still = 64.0 / 1024;
    const auto until = Clock::now() + std::chrono::seconds(15);
    double before = read();
    for (;;) {
        QThread::msleep(1000);
        const double now = read();
        if (std::abs(now - before) <= Still || Clock::now() >= until) return now;
        before = now;
    }
}

QStringList BareArguments(const StartOptions& o)
{
    return {QString::fromStdString((o.install / "DData.mdb").string()), QString::fromStdString(o.password),
            BareService};
}

// The bare program's resident set once it answers and has settled.
double BareRss(const StartOptions& o)
{
    Started b(o.bare, BareArguments(o), BareService, o.work / "bare.stderr");
    b.StartAndWait();
    const double rss = SettledRss([&] { return b.RssMiB(); });
    b.Stop();
    return rss;
}

}  // namespace

Figure MeasureStart(const StartOptions& o)
{
    CheckBus();
    Figure f{"start", "ms", {}, {}, 1.2, {}};
    for (int i = 0; i < o.runs; ++i)
        TakeTurn(
            i,
            [&] {
                Started p(o.install / "DriftSort", {}, ProgramService, o.work / "DriftSort.stderr");
                f.values.push_back(p.StartAndWait());
                p.Stop();
            },
            [&] {
                Started b(o.bare, BareArguments(o), BareService, o.work / "bare.stderr");
                f.bounds.push_back(b.StartAndWait());
                b.Stop();
            });
    return f;
}

Figure MeasureRss(const StartOptions& o)
{
    CheckBus();
    Figure f{"rss", "MiB", {}, {}, 1.25, {}};
    for (int i = 0; i < o.rssRuns; ++i)
        TakeTurn(
            i,
            [&] {
                Started p(o.install / "DriftSort", {}, ProgramService, o.work / "DriftSort.stderr");
                p.StartAndWait();
                f.values.push_back(SettledRss([&] { return p.RssMiB(); }));
                p.Stop();
            },
            [&] { f.bounds.push_back(BareRss(o)); });
    return f;
}

Figure MeasureRssAfterRun(const StartOptions& o)
{
    CheckBus();
    Figure f{"rss-run", "MiB", {}, {}, std::nullopt, {}};
    {
        Started p(o.install / "DriftSort", {}, ProgramService, o.work / "DriftSort.stderr");
        p.StartAndWait();
        QProcess host;
        host.setProgram(QString::fromStdString((o.install / "driftsort-hostsim").string()));
        host.setArguments({"--service", ProgramService, "--quiet", "--components", QString::number(o.rssComponents)});
        host.setStandardOutputFile(QProcess::nullDevice());
        host.setStandardErrorFile(QString::fromStdString((o.work / "hostsim.stderr").string()));
        host.start();
        if (!host.waitForFinished(20 * 60 * 1000) || host.exitStatus() != QProcess::NormalExit || host.exitCode() != 0)
            throw std::runtime_error("the host simulator's run failed; see " + (o.work / "hostsim.stderr").string());
        p.Ask();
        f.values.push_back(SettledRss([&] { return p.RssMiB(); }));
        p.Stop();
    }
    f.bounds.push_back(BareRss(o));
    return f;
}

}  // namespace driftsort::bench
