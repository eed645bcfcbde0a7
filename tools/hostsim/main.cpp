// Plays a whole test run over the channel, the way the host does: for demos
// and benchmarks.
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <iostream>
#include <string>
#include <vector>

#include "HostRun.h"
#include "HostSimOptions.h"
#include "shell/ProgramNames.h"

int main(int argc, char** argv)
{
    // Qt needs its application object before the session bus is used.
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    // The second argument is true when standard error, descriptor 2, is not a terminal.
    const ParsedHostSimOptions parsed = ParseHostSimOptions(args, !isatty(2), "over the channel");
    if (!parsed.options) return parsed.exitCode;
    const HostSimOptions& o = *parsed.options;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::cerr << "driftsort-hostsim: no session bus\n";
        return 1;
    }
    const auto run = SimulatedRun::Make(o.seed, o.components, o.limit);
    // Written before anything is played, so a file that cannot be written ends the program with 1
    // while the host has sent nothing.
    if (!o.readings.empty() && !WriteHostSimReadings(run, o)) {
        std::cerr << "driftsort-hostsim: cannot write " << o.readings << "\n";
        return 1;
    }
    HostRun host(bus, QString::fromStdString(driftsort::BusNameElement(o.service)), run);
    std::string error;
    // Play gives its reason in error when it returns false. The message below starts with a line
    // break to stand clear of progress already shown on standard error.
    const bool ok = host.Play(
        o.afterwards,
        [&](int done, int total) {
            if (!o.quiet) ShowHostSimProgress(done, total);
        },
        error);
    if (!ok) {
        std::cerr << "\ndriftsort-hostsim: " << error << "\n";
        return 1;
    }
    if (o.quiet) std::cerr << "driftsort-hostsim: run of " << o.components << " components played\n";
    return 0;
}
