#pragma once
#include <filesystem>
#include <string>

#include "Figures.h"

namespace driftsort::bench {

struct StartOptions {
    std::filesystem::path install;  // made by ./x install
    std::filesystem::path bare;     // driftsort-bench-bare
    std::filesystem::path work;     // where the programs' error output goes
    std::string password;
    int runs = 60;  // the key derivation's time swings with the machine's load: many turns
    int rssRuns = 5;
    int rssComponents = 768;  // a full run: three temperatures of all of them
};

// Exec of the installed program to its channel answering a Request, taking
// turns with the bare program (a Qt Widgets program that opens the keyed
// database and answers the same call on the bus).
Figure MeasureStart(const StartOptions& options);

// The resident set of the installed program at rest, once it answers and its
// resident set has settled, its window hidden, against the bare program's.
Figure MeasureRss(const StartOptions& options);

// The same after the host simulator has played a whole run on it; no target.
Figure MeasureRssAfterRun(const StartOptions& options);

}  // namespace driftsort::bench
