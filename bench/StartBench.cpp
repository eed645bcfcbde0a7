/*
 * Measures how long the installed program takes to start and how much memory it holds, against a
 * bare program started the same way. Each measurement checks the bus first, then starts a process
 * through StartedProgram, waits for it, takes its reading and stops it before the other side
 * starts. The memory figures read the resident set through SettledRss, and the last one does so
 * after the host simulator has driven a whole run.
 */
#include "StartBench.h"

#include <QProcess>
#include <QThread>
#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "Figures.h"
#include "StartedProgram.h"

namespace driftsort::bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* ProgramService = "DriftSort";
constexpr const char* BareService = "DriftSortBare";

// The resident set once it has stopped moving: no more than 64 KiB over a
// second, that is over two of the program's poll ticks (at most 15 s).
double SettledRss(const std::function<double()>& read)
{
    // In MiB like the readings, so 64 KiB is 0.0625. Readings of 50.00, 50.20 and 50.25 return
    // 50.25, as the last step of 0.05 is within it.
    constexpr double Still = 64.0 / 1024;
    const auto until = Clock::now() + std::chrono::seconds(15);
    double before = read();
    for (;;) {
        QThread::msleep(1000);
        const double now = read();
        // When the time is up, the latest reading is returned as it is, without an error, even if
        // the set is still moving.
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
    StartedProgram b(o.bare, BareArguments(o), BareService, o.work / "bare.stderr");
    b.StartAndWait();
    const double rss = SettledRss([&] { return b.RssMiB(); });
    b.Stop();
    return rss;
}

}  // namespace

Figure MeasureStart(const StartOptions& o)
{
    CheckPrivateBus();
    Figure f{"start", "ms", {}, {}, 1.2, {}};
    for (int i = 0; i < o.runs; ++i)
        TakeTurn(
            i,
            [&] {
                StartedProgram p(o.install / "DriftSort", {}, ProgramService, o.work / "DriftSort.stderr");
                // StartAndWait returns the time itself, so stopping the process is not part of the
                // figure.
                f.values.push_back(p.StartAndWait());
                p.Stop();
            },
            [&] {
                StartedProgram b(o.bare, BareArguments(o), BareService, o.work / "bare.stderr");
                f.bounds.push_back(b.StartAndWait());
                b.Stop();
            });
    return f;
}

Figure MeasureRss(const StartOptions& o)
{
    CheckPrivateBus();
    Figure f{"rss", "MiB", {}, {}, 1.25, {}};
    for (int i = 0; i < o.rssRuns; ++i)
        TakeTurn(
            i,
            [&] {
                StartedProgram p(o.install / "DriftSort", {}, ProgramService, o.work / "DriftSort.stderr");
                p.StartAndWait();
                // Read while the process is still running; Stop has to come after it.
                f.values.push_back(SettledRss([&] { return p.RssMiB(); }));
                p.Stop();
            },
            [&] { f.bounds.push_back(BareRss(o)); });
    return f;
}

Figure MeasureRssAfterRun(const StartOptions& o)
{
    CheckPrivateBus();
    Figure f{"rss-run", "MiB", {}, {}, std::nullopt, {}};
    {
        StartedProgram p(o.install / "DriftSort", {}, ProgramService, o.work / "DriftSort.stderr");
        p.StartAndWait();
        QProcess host;
        host.setProgram(QString::fromStdString((o.install / "driftsort-hostsim").string()));
        host.setArguments({"--service", ProgramService, "--quiet", "--components", QString::number(o.rssComponents)});
        host.setStandardOutputFile(QProcess::nullDevice());
        host.setStandardErrorFile(QString::fromStdString((o.work / "hostsim.stderr").string()));
        host.start();
        // Waits up to 20 minutes, as QProcess would give up after 30 seconds by default. The exit
        // code means something only after a normal exit, so a crash is tested first.
        if (!host.waitForFinished(20 * 60 * 1000) || host.exitStatus() != QProcess::NormalExit || host.exitCode() != 0)
            throw std::runtime_error("the host simulator's run failed; see " + (o.work / "hostsim.stderr").string());
        p.Ask();
        f.values.push_back(SettledRss([&] { return p.RssMiB(); }));
        p.Stop();
    }
    // The bare program is given no run: its bound is the settled size after a start, as in
    // MeasureRss.
    f.bounds.push_back(BareRss(o));
    return f;
}

}  // namespace driftsort::bench
