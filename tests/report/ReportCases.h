#pragma once
// The report cases every spreadsheet program is tested with, one table for
// each platform's driver: the readings of a run, what the first sheet holds
// after the report, and the ends that come before any program is started.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/Clock.h"
#include "common/Log.h"
#include "common/WorkingParameters.h"
#include "reports/ExportReport.h"
#include "store/Value.h"

namespace driftsort {
class Database;
}

namespace driftsort::test {

// The cells of a report file as the tests read them back: "'" + text, or a
// number with 15 significant digits.
struct Cells {
    std::map<std::tuple<int, int, int>, std::string> values;  // sheet, row, column
    std::string At(int sheet, int row, int column) const;
};

// Every report test runs at this time with MaxComponent 768 ...
inline constexpr LocalTime ReportTime{2010, 6, 17, 14, 5, 9};
inline constexpr WorkingParameters ReportParams{25, -45, 85, 768, 11.2};
// ... so its copy is this file of the report folder.
std::filesystem::path ExpectedReport(const std::filesystem::path& reportFolder);

struct ResultRow {
    int h;
    Value a, b, c;
    std::string jy;
    std::string cz1, cz2;  // the drifts' texts, empty without them
};

// Readings of every kind the verdict rule tells apart, the rest random.
void SeedReadings(Database& db);
// The rows the results query gives, in h order.
std::vector<ResultRow> ResultRows(Database& db, double limit);
std::string CellOf(const Value& v);

// The first sheet after a report of rows: the headers as texts, h in A and
// a, b, c in C to E in h order, and nothing of a longer report below them.
void ExpectFirstSheet(const Cells& cells, const WorkingParameters& params, const std::vector<ResultRow>& rows);

// What a driver lends the cases that end before a program is started.
struct ReportRig {
    std::filesystem::path exe;
    std::filesystem::path& reportFolder;
    MemoryLog& log;
    std::function<void()> restoreTemplate;
    std::function<ReportOutcome()> report;
};
// No template, no database, no report folder, a day folder that cannot be
// made: each ends as it should, is logged and leaves no copy.
void ExpectEndsWithoutAReport(ReportRig& rig);

}  // namespace driftsort::test
