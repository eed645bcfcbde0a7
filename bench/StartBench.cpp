#include "StartBench.h"

#include <QProcess>
#include <stdexcept>

#include "StartedProgram.h"

namespace driftsort::bench {

namespace {

constexpr const char* ProgramService = "DriftSort";
constexpr const char* BareService = "DriftSortBare";

QStringList BareArguments(const StartOptions& o)
{
    return {QString::fromStdString((o.install / "DData.mdb").string()), QString::fromStdString(o.password),
            BareService};
}

}  // namespace

Figure MeasureStart(const StartOptions& o)
{
    CheckPrivateBus();
    Figure f{"start", "ms", {}, {}, 1.2, {}};
    for (int i = 0; i < o.runs; ++i) {
        auto program = [&] {
            StartedProgram p(o.install / "DriftSort", {}, ProgramService, o.work / "DriftSort.stderr");
            f.values.push_back(p.StartAndWait());
            p.Stop();
        };
        auto bound = [&] {
            StartedProgram b(o.bare, BareArguments(o), BareService, o.work / "bare.stderr");
            f.bounds.push_back(b.StartAndWait());
            b.Stop();
        };
        if (i % 2) {
            bound();
            program();
        } else {
            program();
            bound();
        }
    }
    return f;
}

Figure MeasureRss(const StartOptions& o)
{
    CheckPrivateBus();
    Figure f{"rss", "MiB", {}, {}, std::nullopt, {}};
    for (int i = 0; i < o.rssRuns; ++i) {
        {
            StartedProgram p(o.install / "DriftSort", {}, ProgramService, o.work / "DriftSort.stderr");
            p.StartAndWait();
            QProcess host;
            host.setProgram(QString::fromStdString((o.install / "driftsort-hostsim").string()));
            host.setArguments(
                {"--service", ProgramService, "--quiet", "--components", QString::number(o.rssComponents)});
            host.setStandardOutputFile(QProcess::nullDevice());
            host.setStandardErrorFile(QString::fromStdString((o.work / "hostsim.stderr").string()));
            host.start();
            if (!host.waitForFinished(20 * 60 * 1000) || host.exitStatus() != QProcess::NormalExit ||
                host.exitCode() != 0)
                throw std::runtime_error("the host simulator's run failed; see " +
                                         (o.work / "hostsim.stderr").string());
            p.Ask();
            f.values.push_back(p.RssMiB());
            p.Stop();
        }
        StartedProgram b(o.bare, BareArguments(o), BareService, o.work / "bare.stderr");
        b.StartAndWait();
        b.Ask();
        f.bounds.push_back(b.RssMiB());
        b.Stop();
    }
    return f;
}

}  // namespace driftsort::bench
