#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SimulatedRun;

// What driftsort-hostsim is asked to play, the same on every platform.
struct HostSimOptions {
    std::string service = "DriftSort";
    std::string readings;  // CSV of the readings sent, when not empty
    std::uint64_t seed = 1;
    int components = 768;
    double limit = 11.2;
    bool quiet = false;
    std::vector<std::string> afterwards;  // command codes sent after the run
};

// The options, or the exit code when the command line asks for none (help, a fault).
struct ParsedHostSimOptions {
    std::optional<HostSimOptions> options;
    int exitCode = 0;
};

// over: how the run reaches the program, for the usage text ("over the channel", "over DDE").
ParsedHostSimOptions ParseHostSimOptions(const std::vector<std::string>& args, bool quiet, const char* over);
void ShowHostSimProgress(int done, int total);
// The readings sent as h,a,b,c lines; false when the file cannot be written.
bool WriteHostSimReadings(const SimulatedRun& run, const HostSimOptions& options);
