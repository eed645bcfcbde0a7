#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/WorkingParameters.h"
#include "reports/ExportReport.h"

namespace driftsort {

class Clock;
struct LocalTime;
class DatabaseConnections;
class Log;
class Spreadsheets;

// Everything command "5" needs, handed in by the program.
struct ReportContext {
    std::filesystem::path ReportFolder;  // empty until the start-up sequence set it
    std::filesystem::path exeFolder;     // holds DReport.xls and DData.mdb
    const WorkingParameters& params;
    const std::string& DataPassword;
    DatabaseConnections& connections;
    Spreadsheets& office;
    const Clock& clock;
    std::chrono::seconds deadline;
    Log& log;
};

struct DailyReport {
    ReportOutcome outcome;
    std::filesystem::path file;  // empty when skipped before a name was made
};

// The day folder of a report made now, made when missing (one level); none
// (logged) without a report folder or when it cannot be made.
std::optional<std::filesystem::path> MakeDayFolder(const std::filesystem::path& ReportFolder, const LocalTime& now,
                                                   Log& log);

// The automatic report: the day folder under ReportFolder (made when missing,
// one level), a file named after the time and MaxComponent, filled from the
// template. Never throws; every end but a written report is logged.
DailyReport ExportDailyReport(const ReportContext& c);

}  // namespace driftsort
