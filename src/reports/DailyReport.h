#pragma once
#include <chrono>
#include <filesystem>
#include <string>

#include "common/WorkingParameters.h"
#include "reports/ExportReport.h"

namespace driftsort {

class Clock;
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

// The automatic report: the day folder under ReportFolder (made when missing,
// one level), a file named after the time and MaxComponent, filled from the
// template. Never throws; every end but a written report is logged.
DailyReport ExportDailyReport(const ReportContext& c);

}  // namespace driftsort
