#pragma once
#include <chrono>
#include <filesystem>
#include <string>

#include "common/WorkingParameters.h"

namespace driftsort {

class DatabaseConnections;
class Log;
class Spreadsheets;

// What a report needs besides its two paths.
struct ReportEnvironment {
    const WorkingParameters& params;
    const std::string& DataPassword;
    std::filesystem::path measurementDb;
    DatabaseConnections& connections;
    Spreadsheets& office;
    std::chrono::seconds deadline;
    Log& log;
};

// How a report ended; every outcome but Copied is logged where it happens.
enum class ReportOutcome {
    Copied,       // the template was filled (or stayed protected) and copied to the target
    Skipped,      // no report folder, or the day folder could not be made
    NoTemplate,   // nothing done
    NoDatabase,   // nothing done
    Failed,       // a step of the office failed (its save included) or the deadline passed: no copy
    CopyFailed,   // the template was saved, but the target could not be written
    BadTemplate,  // not an Excel 97 workbook, or its first sheet is not the report's: nothing written
};

const char* OutcomeName(ReportOutcome outcome);

// Fills the template's first sheet with the headers and the readings, saves
// it in place (left readable by its owner only: it holds the readings) and
// copies it to target, which is made like any new file in its folder. Never
// throws.
ReportOutcome ExportReport(const std::filesystem::path& templateFile, const std::filesystem::path& target,
                           const ReportEnvironment& env);

}  // namespace driftsort
