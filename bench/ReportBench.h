#pragma once
#include <filesystem>
#include <string>

#include "Figures.h"

namespace driftsort::bench {

struct ReportOptions {
    std::filesystem::path install;  // made by ./x install: its DReport.xls and office settings
    std::filesystem::path work;     // scratch folder
    std::string password;
    int runs = 8;          // the office's start swings with the machine's load: more turns than the others
    int components = 768;  // measured components in the seeded DData.mdb
    bool warmUp = true;    // one untimed report of each first: the profiles are made then
};

// Code 5's report, ExportDailyReport with the office adapter in this
// process, on a copy of the installation's DReport.xls and a DData.mdb of
// a whole seeded run, taking turns with a bare C++ UNO client doing the same
// work on its own copy. The two files written first must read back the same.
Figure MeasureReport(const ReportOptions& options);

}  // namespace driftsort::bench
