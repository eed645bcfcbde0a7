// Plays a whole test run over DDE, the way the host does: for demos, tests
// and benchmarks against the Windows program.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DdeHostChannel.h"
#include "HostSimOptions.h"
#include "common/win32/AnsiText.h"

int main()
{
    const std::vector<std::string> args = driftsort::Utf8Arguments();
    // Unlike the channel version, this passes false for quiet whatever standard error is connected
    // to.
    const ParsedHostSimOptions parsed = ParseHostSimOptions(args, false, "over DDE");
    if (!parsed.options) return parsed.exitCode;
    const HostSimOptions& o = *parsed.options;
    const auto run = SimulatedRun::Make(o.seed, o.components, o.limit);
    // Comes before the connection, so a file that cannot be written stops the program without
    // touching the DDE service.
    if (!o.readings.empty() && !WriteHostSimReadings(run, o)) {
        std::fprintf(stderr, "driftsort-hostsim: cannot write %s\n", o.readings.c_str());
        return 1;
    }
    DdemlClient dde;
    // The channel keeps a reference to dde, so dde is declared first and destroyed last.
    DdeHostChannel channel(dde);
    std::string error;
    // The steps run in this order and the first failure skips the rest, leaving its reason in
    // error. Listening comes before playing because a command counts as taken only when the advise
    // link reports it.
    const bool ok = dde.Connect(o.service, "ff", error) && channel.Listen(error) &&
                    PlayRun(
                        run, channel, o.afterwards,
                        [&](int done, int total) {
                            if (!o.quiet) ShowHostSimProgress(done, total);
                        },
                        error, 30000);
    if (!ok) {
        std::fprintf(stderr, "\ndriftsort-hostsim: %s\n", error.c_str());
        return 1;
    }
    if (o.quiet) std::fprintf(stderr, "driftsort-hostsim: run of %d components played\n", o.components);
    return 0;
}
