#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace driftsort {

// What every platform's report reads from the [report] section of installation.ini:
//   Deadline= seconds a report may take before the spreadsheet program is ended (default 120)
// The keys that choose the spreadsheet program belong to its adapter.
struct ReportSettings {
    std::chrono::seconds deadline{120};
    std::vector<std::string> warnings;  // for the log
};

inline constexpr int DefaultDeadlineSeconds = 120;

ReportSettings LoadReportSettings(const std::filesystem::path& exeFolder);

}  // namespace driftsort
