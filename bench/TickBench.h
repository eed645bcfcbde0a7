#pragma once
#include <filesystem>
#include <string>

#include "Figures.h"

namespace driftsort::bench {

struct TickOptions {
    std::filesystem::path work;  // scratch folder on the disk being measured
    std::string password;
    int batchesPerTemperature = 48;
    double diffLimit = 11.2;
};

// The code-1 poll tick in this process, wired as the program wires it (the
// hidden results window on the real dataset), taking turns with the same
// commits and the results query done directly on a copy of the same blank
// database: ingest is the tick's start to its 16th durable commit, tick the
// whole tick with the reopen and the event-loop work it leaves behind.
void MeasureTicks(const TickOptions& options, Figure& ingest, Figure& tick);

}  // namespace driftsort::bench
