// ./x bench: each of the program's costs beside its lower bound, measured in
// the same run in turns, printed as a table and optionally as JSON.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <exception>
#include <iostream>
#include <set>
#include <sstream>

#include "Figures.h"
#include "FleetBench.h"
#include "OutsideBench.h"
#include "PrintBench.h"
#include "QueryBench.h"
#include "ReportBench.h"
#include "RunsBench.h"
#include "StartBench.h"
#include "TickBench.h"
#include "common/InstallationSettings.h"

using namespace driftsort::bench;
namespace fs = std::filesystem;

namespace {

// Only prints: ending the process with code 2 is left to the callers. The text goes to stderr, so
// stdout carries nothing but the table.
void Usage()
{
    std::cerr << "usage: driftsort-bench [--install DIR] [--work DIR] [--json FILE] [--smoke] [--only NAME,...]\n"
                 "  --install  an installation made by ./x install; start, rss and report need it\n"
                 "  --work     scratch folder for the databases (default: DIR/bench-work, on the\n"
                 "             installation's disk)\n"
                 "  --smoke    one small case of each figure, to show that the benchmark works\n"
                 "  --only     ingest, tick, ingest-outside, tick-outside, ingest-slow-disk, query, start,\n"
                 "             rss, rss-run, runs, report, print, fleet\n";
}

// Splits at commas: "rss,tick" gives two names. An empty list gives an empty set, which main takes
// as a wish for all figures. Names are not compared with the known ones, so one that matches no
// block selects nothing.
std::set<std::string> Names(const std::string& list)
{
    std::set<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');)
        names.insert(name);
    return names;
}

// Makes a figure that holds a reason instead of a measurement, so that a figure that was asked for
// and could not run still reaches the table and the JSON.
Figure Skipped(std::string name, std::optional<double> target, std::string note)
{
    Figure f;
    f.name = std::move(name);
    f.target = target;
    f.note = std::move(note);
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path install, work, json;
    bool smoke = false;
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the current option. It moves i, captured by reference, so the
        // loop does not read the value as an option of its own. With "--json" as the last
        // argument, i + 1 equals argc and the process ends with code 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--install")
            install = fs::absolute(value());
        else if (a == "--work")
            work = fs::absolute(value());
        else if (a == "--json")
            json = fs::absolute(value());
        else if (a == "--smoke")
            smoke = true;
        else if (a == "--only")
            only = Names(value());
        else {
            Usage();
            return 2;
        }
    }
    // With no --only the set is empty and every name counts as wanted.
    auto wanted = [&](const std::string& name) { return only.empty() || only.count(name); };

    // The program's own window stays hidden for a run; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to the count and the array, so both are declared before it and
    // outlive it. Qt gets the program's name alone and sees none of the options read above. The
    // platform variable has to be set by now, since the constructor reads it.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    // The table and the JSON are written after the last measurement, so an exception from any
    // block ends the run without the figures gathered before it.
    try {
        // This default stands when no installation is given or when its settings hold an empty
        // password.
        std::string password = "qoxtir";
        if (!install.empty()) {
            const auto settings = driftsort::LoadInstallationSettings(install);
            if (!settings.dataPassword.empty()) password = settings.dataPassword;
        }
        if (work.empty()) work = install.empty() ? fs::current_path() / "bench-work" : install / "bench-work";
        // Whatever the folder held is deleted, also when --work named it, so each run starts with
        // an empty one. Do not point --work at a folder with anything to keep.
        fs::remove_all(work);
        fs::create_directories(work);

        // Filled in the order of the blocks below, whatever the order of the names after --only.
        std::vector<Figure> figures;
        // One measurement yields both figures, so either name starts it. With --only tick the
        // ingest figure is measured as well and then dropped.
        if (wanted("ingest") || wanted("tick")) {
            std::cerr << "bench: ticks\n";
            Figure ingest{"ingest", "ms", {}, {}, 1.25, {}};
            Figure tick{"tick", "ms", {}, {}, 1.25, {}};
            TickOptions o{work / "ticks", password};
            if (smoke) o.batchesPerTemperature = 2;
            MeasureTicks(o, ingest, tick);
            if (wanted("ingest")) figures.push_back(std::move(ingest));
            if (wanted("tick")) figures.push_back(std::move(tick));
        }
        // The writer is looked up beside this executable, through its resolved path, so the
        // current directory does not matter. The install path may still be empty here; the blocks
        // below test it before they measure.
        OutsideOptions outside{install, fs::canonical("/proc/self/exe").parent_path() / "driftsort-bench-writer",
                               work / "outside", password};
        if (smoke) {
            outside.batchesPerTemperature = 2;
            outside.slowDiskBatches = 2;
        }
        const std::string needsInstall = "needs --install DIR (an installation made by ./x install)";
        if (wanted("ingest-outside") || wanted("tick-outside")) {
            std::cerr << "bench: ticks of the installed program, timed over the bus\n";
            Figure ingest{"ingest-outside", "ms", {}, {}, 1.25, {}};
            Figure tick{"tick-outside", "ms", {}, {}, 1.25, {}};
            // Both figures get the same note, and the pushes below keep whichever was asked for.
            if (install.empty())
                ingest.note = tick.note = needsInstall;
            else
                MeasureOutside(outside, ingest, tick);
            if (wanted("ingest-outside")) figures.push_back(std::move(ingest));
            if (wanted("tick-outside")) figures.push_back(std::move(tick));
        }
        if (wanted("ingest-slow-disk")) {
            std::cerr << "bench: ticks of the installed program with every sync delayed by " << outside.syncDelayMs
                      << " ms\n";
            // Only the chosen branch of the conditional runs, so nothing is measured with an empty
            // install path. The blocks below rely on this too.
            figures.push_back(install.empty() ? Skipped("ingest-slow-disk", 1.1, needsInstall)
                                              : MeasureSlowDisk(outside));
        }
        if (wanted("query")) {
            std::cerr << "bench: queries\n";
            QueryOptions o{work / "queries", password};
            fs::create_directories(o.work);
            if (smoke) {
                o.rowCounts = {768};
                o.runs = 3;
            }
            for (auto& f : MeasureQueries(o))
                figures.push_back(std::move(f));
        }
        // Shared by start, rss and rss-run, so a change here reaches all three. The work folder is
        // the scratch folder itself, not a subfolder as for the other figures.
        StartOptions so;
        so.install = install;
        so.bare = fs::canonical("/proc/self/exe").parent_path() / "driftsort-bench-bare";
        so.password = password;
        so.work = work;
        if (smoke) {
            so.runs = 1;
            so.rssRuns = 1;
            so.rssComponents = 16;
        }
        if (wanted("start")) {
            std::cerr << "bench: start\n";
            figures.push_back(install.empty() ? Skipped("start", 1.2, needsInstall) : MeasureStart(so));
        }
        if (wanted("rss")) {
            std::cerr << "bench: rss at rest\n";
            figures.push_back(install.empty() ? Skipped("rss", 1.25, needsInstall) : MeasureRss(so));
        }
        if (wanted("rss-run")) {
            std::cerr << "bench: rss after a run of " << so.rssComponents << " components\n";
            // The skipped figure carries no target, unlike the other skipped ones.
            figures.push_back(install.empty() ? Skipped("rss-run", std::nullopt, needsInstall)
                                              : MeasureRssAfterRun(so));
        }
        if (wanted("runs")) {
            RunsOptions o{install, work / "runs", password};
            // Must come before the message and the name below, which both use the count: a smoke
            // run without an installation is listed as "runs-3".
            if (smoke) {
                o.archives = 3;
                o.runs = 1;
            }
            std::cerr << "bench: runs, listing " << o.archives << " kept runs\n";
            figures.push_back(install.empty() ? Skipped("runs-" + std::to_string(o.archives), 1.2, needsInstall)
                                              : MeasureRunsListing(o));
        }
        if (wanted("report")) {
            std::cerr << "bench: report\n";
            ReportOptions o{install, work / "report", password};
            if (smoke) {
                o.runs = 1;
                o.components = 16;
                o.warmUp = false;
            }
            figures.push_back(install.empty() ? Skipped("report", 1.2, needsInstall) : MeasureReport(o));
        }
        // This block is given neither the installation nor the scratch folder, so it runs without
        // --install.
        if (wanted("print")) {
            std::cerr << "bench: print\n";
            PrintOptions o;
            if (smoke) {
                o.runs = 1;
                o.warmUp = false;
            }
            figures.push_back(MeasurePrint(o));
        }

        if (wanted("fleet")) {
            FleetOptions o{work / "fleet", password};
            if (smoke) {
                o.runs = 2;
                o.stations = 4;
                o.manyRuns = 1;
            }
            for (auto& f : MeasureFleet(o))
                figures.push_back(std::move(f));
        }

        // Progress went to stderr, so redirecting stdout gives the table alone.
        PrintTable(std::cout, figures);
        if (!json.empty()) WriteJson(json, figures);
    } catch (const std::exception& e) {
        std::cerr << "bench: " << e.what() << "\n";
        return 1;
    }
    // Skipped figures do not change the exit code, and no figure is held against its target here.
    // Code 1 means an exception, code 2 a wrong command line.
    return 0;
}
