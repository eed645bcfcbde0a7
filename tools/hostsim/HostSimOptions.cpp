/*
 * Turns the simulator's command line into options, draws its progress bar and writes the sent
 * readings as CSV. Parsing reports its own errors and returns either options or an exit code, so
 * the caller has only to stop when there are no options.
 */
#include "HostSimOptions.h"

#include <cstdio>
#include <fstream>

#include "SimulatedRun.h"
#include "common/Conversions.h"
#include "common/PathText.h"

namespace {

// The text in over fills the %s and tells how the readings travel.
void Usage(const char* over)
{
    std::fprintf(stderr,
                 "usage: driftsort-hostsim [--service NAME] [--seed N] [--components N] [--limit MV]\n"
                 "                         [--report] [--print] [--readings FILE.csv] [--quiet]\n"
                 "Plays parameters and three temperatures of batches of 16 readings %s, waiting for\n"
                 "each command to be taken; --report then sends \"5\", --print sends \"6\".\n"
                 "--readings writes the readings sent (h,a,b,c) to a CSV file.\n",
                 over);
}

}  // namespace

// Returns no options with code 0 after help and with code 2 after a bad argument. The quiet
// parameter is a starting value that --quiet can only turn on.
ParsedHostSimOptions ParseHostSimOptions(const std::vector<std::string>& args, bool quiet, const char* over)
{
    HostSimOptions o;
    o.quiet = quiet;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--service" || a == "--seed" || a == "--components" || a == "--limit" || a == "--readings") {
            if (!hasValue) {
                Usage(over);
                return {std::nullopt, 2};
            }
            const std::string& v = args[++i];
            if (a == "--service") {
                o.service = v;
            } else if (a == "--readings") {
                o.readings = v;
            } else if (a == "--seed") {
                const auto n = driftsort::ParseInteger(v);
                if (!n || *n < 0) {
                    std::fputs("--seed takes a whole number\n", stderr);
                    return {std::nullopt, 2};
                }
                o.seed = static_cast<std::uint64_t>(*n);
            } else if (a == "--components") {
                const auto n = driftsort::ParseInteger(v);
                // The upper bound of 768 makes 48 full batches of 16 in PlayRun.
                if (!n || *n < 1 || *n > 768) {
                    std::fputs("--components takes 1 to 768\n", stderr);
                    return {std::nullopt, 2};
                }
                o.components = static_cast<int>(*n);
            } else {
                const auto l = driftsort::ParseDecimal(v);
                if (!l) {
                    std::fputs("--limit takes a number\n", stderr);
                    return {std::nullopt, 2};
                }
                o.limit = *l;
            }
        } else if (a == "--report") {
            // Codes keep the order of the command line: "--print --report" sends "6" before "5",
            // and a repeated option sends its code again.
            o.afterwards.push_back("5");
        } else if (a == "--print") {
            o.afterwards.push_back("6");
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "-h" || a == "--help") {
            Usage(over);
            return {std::nullopt, 0};
        } else {
            Usage(over);
            return {std::nullopt, 2};
        }
    }
    return {o, 0};
}

void ShowHostSimProgress(int done, int total)
{
    const int width = 40;
    // Integer division rounds down: 5 of 20 gives 5 * 40 / 20 = 10 marks and 30 dots. A total of 0
    // shows a full bar instead of dividing by zero.
    const int filled = total ? done * width / total : width;
    // The carriage return makes each call draw over the last bar; the line ends only when done
    // equals total.
    std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(),
                 done, total);
    if (done == total) std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

bool WriteHostSimReadings(const SimulatedRun& run, const HostSimOptions& options)
{
    // Binary mode keeps the line ends as a bare LF on Windows too.
    std::ofstream out(driftsort::PathFromUtf8(options.readings), std::ios::binary);
    out << "h,a,b,c\n";
    // Indexes 0, 1 and 2 are the ones PlayRun sends under the tags 25, 45 and 85, so a, b and c
    // follow that order.
    for (int k = 1; k <= options.components; ++k)
        out << k << "," << run.ReadingText(0, k) << "," << run.ReadingText(1, k) << "," << run.ReadingText(2, k)
            << "\n";
    // Flushed before the state is read, so a failed late write gives false, as does a file that
    // did not open.
    out.flush();
    return static_cast<bool>(out);
}
