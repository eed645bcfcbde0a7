// Plays a whole test run over the channel, the way the host does: for demos
// and benchmarks.
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "HostRun.h"
#include "common/Conversions.h"
#include "shell/ProgramNames.h"

namespace {

void Usage()
{
    std::cerr << "usage: driftsort-hostsim [--service NAME] [--seed N] [--components N] [--limit MV]\n"
                 "                         [--report] [--print] [--readings FILE.csv] [--quiet]\n"
                 "Plays parameters and three temperatures of batches of 16 readings, waiting for each\n"
                 "command to be taken; --report then sends \"5\", --print sends \"6\".\n"
                 "--readings writes the readings sent (h,a,b,c) to a CSV file.\n";
}

void Bar(int done, int total)
{
    const int width = 40;
    const int filled = total ? done * width / total : width;
    std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(),
                 done, total);
    if (done == total) std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string service = "DriftSort", readings;
    std::uint64_t seed = 1;
    int components = 768;
    double limit = 11.2;
    bool quiet = !isatty(2);
    std::vector<std::string> afterwards;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--service")
            service = value();
        else if (a == "--seed")
            seed = std::stoull(value());
        else if (a == "--components") {
            auto n = driftsort::ParseInteger(value());
            if (!n || *n < 1 || *n > 768) {
                std::cerr << "--components takes 1 to 768\n";
                return 2;
            }
            components = *n;
        } else if (a == "--limit") {
            auto l = driftsort::ParseDecimal(value());
            if (!l) {
                std::cerr << "--limit takes a number\n";
                return 2;
            }
            limit = *l;
        } else if (a == "--report")
            afterwards.push_back("5");
        else if (a == "--print")
            afterwards.push_back("6");
        else if (a == "--readings")
            readings = value();
        else if (a == "--quiet")
            quiet = true;
        else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else {
            Usage();
            return 2;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::cerr << "driftsort-hostsim: no session bus\n";
        return 1;
    }
    const auto run = SimulatedRun::Make(seed, components, limit);
    if (!readings.empty()) {
        std::ofstream out(readings);
        out << "h,a,b,c\n";
        for (int k = 1; k <= components; ++k)
            out << k << "," << run.ReadingText(0, k) << "," << run.ReadingText(1, k) << "," << run.ReadingText(2, k)
                << "\n";
    }
    HostRun host(bus, QString::fromStdString(driftsort::BusNameElement(service)), run);
    std::string error;
    const bool ok = host.Play(
        afterwards,
        [&](int done, int total) {
            if (!quiet) Bar(done, total);
        },
        error);
    if (!ok) {
        std::cerr << "\ndriftsort-hostsim: " << error << "\n";
        return 1;
    }
    if (quiet) std::cerr << "driftsort-hostsim: run of " << components << " components played\n";
    return 0;
}
