// Plays a whole test run over DDE, the way the host does: for demos, tests
// and benchmarks against the Windows program.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "DdeHostChannel.h"
#include "common/Conversions.h"
#include "common/PathText.h"
#include "common/win32/AnsiText.h"

namespace {

void Usage()
{
    std::fputs(
        "usage: driftsort-hostsim [--service NAME] [--seed N] [--components N] [--limit MV]\n"
        "                         [--report] [--print] [--readings FILE.csv] [--quiet]\n"
        "Plays parameters and three temperatures of batches of 16 readings over DDE, waiting for\n"
        "each command to be taken; --report then sends \"5\", --print sends \"6\".\n"
        "--readings writes the readings sent (h,a,b,c) to a CSV file.\n",
        stderr);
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

std::vector<std::string> Arguments()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(driftsort::Utf8FromWide(argv[i]));
    LocalFree(argv);
    return args;
}

}  // namespace

int main()
{
    const std::vector<std::string> args = Arguments();
    std::string service = "DriftSort", readings;
    std::uint64_t seed = 1;
    int components = 768;
    double limit = 11.2;
    bool quiet = false;
    std::vector<std::string> afterwards;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                Usage();
                std::exit(2);
            }
            return args[++i];
        };
        if (a == "--service")
            service = value();
        else if (a == "--seed")
            seed = std::stoull(value());
        else if (a == "--components") {
            auto n = driftsort::ParseInteger(value());
            if (!n || *n < 1 || *n > 768) {
                std::fputs("--components takes 1 to 768\n", stderr);
                return 2;
            }
            components = *n;
        } else if (a == "--limit") {
            auto l = driftsort::ParseDecimal(value());
            if (!l) {
                std::fputs("--limit takes a number\n", stderr);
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
    const auto run = SimulatedRun::Make(seed, components, limit);
    if (!readings.empty()) {
        std::ofstream out(driftsort::PathFromUtf8(readings), std::ios::binary);
        out << "h,a,b,c\n";
        for (int k = 1; k <= components; ++k)
            out << k << "," << run.ReadingText(0, k) << "," << run.ReadingText(1, k) << "," << run.ReadingText(2, k)
                << "\n";
    }
    DdemlClient dde;
    DdeHostChannel channel(dde);
    std::string error;
    const bool ok = dde.Connect(service, "ff", error) && channel.Listen(error) &&
                    PlayRun(
                        run, channel, afterwards,
                        [&](int done, int total) {
                            if (!quiet) Bar(done, total);
                        },
                        error, 30000);
    if (!ok) {
        std::fprintf(stderr, "\ndriftsort-hostsim: %s\n", error.c_str());
        return 1;
    }
    if (quiet) std::fprintf(stderr, "driftsort-hostsim: run of %d components played\n", components);
    return 0;
}
