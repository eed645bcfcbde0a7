/*
 * Fills a database with a repeatable run of readings, compares the first sheet of a report with
 * the rows of the results query, and leads a report into the ends that need no spreadsheet
 * program. A driver seeds, takes the rows from ResultRows, makes its report and hands the cells it
 * read back to ExpectFirstSheet. Database values and cells are brought to the same text form, so
 * the comparisons are plain string equality. The early ends work through a ReportRig, whose
 * references let a case change the driver's own folder and log.
 */
#include "ReportCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "DataPassword.h"
#include "FileText.h"
#include "common/InstallationFiles.h"
#include "common/NumberText.h"
#include "common/PathText.h"
#include "reports/ReportLayout.h"
#include "store/BlankDatabase.h"
#include "store/Database.h"
#include "store/QueryTexts.h"
#include "store/SqlDialect.h"

namespace driftsort::test {

namespace fs = std::filesystem;

// A cell that was not read back counts as an empty one, so callers can ask for any position.
std::string Cells::At(int sheet, int row, int column) const
{
    auto it = values.find({sheet, row, column});
    return it == values.end() ? std::string() : it->second;
}

// Folder and file name spell out ReportTime and end in the 768 of ReportParams; they have to
// change together with those constants.
fs::path ExpectedReport(const fs::path& reportFolder)
{
    return reportFolder / PathFromUtf8("2010年06月17日") / PathFromUtf8("14时05分09秒_768.xls");
}

void SeedReadings(Database& db)
{
    // One transaction holds all the updates, so that 768 rows are not committed one by one.
    db.Execute("BEGIN");
    // The fixed seed repeats the readings from run to run. Only the rows set by hand below have
    // values a test may name.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> room(-200, 200), drift(-14, 14);
    for (int h = 1; h <= 768; ++h) {
        const double a = std::round(room(random) * 100) / 100;
        db.Execute("update xxx set a=" + NumberText(a) +
                   ", b=" + NumberText(a + std::round(drift(random) * 100) / 100) +
                   ", c=" + NumberText(a + std::round(drift(random) * 100) / 100) + " where h=" + std::to_string(h));
    }
    // With b 10 above and c 5 below its a of 100, component 1 passes at the limit 11.2. Component
    // 2 lies at 11.24, close to that limit; component 3 fails although its readings do not differ;
    // component 4 lacks one reading and component 700 all three.
    db.Execute("update xxx set a=100, b=110, c=95 where h=1");
    db.Execute("update xxx set a=100, b=111.24, c=100 where h=2");
    db.Execute("update xxx set a=8000, b=8000, c=8000 where h=3");
    db.Execute("update xxx set b=null where h=4");
    db.Execute("update xxx set a=null, b=null, c=null where h=700");
    db.Execute("COMMIT");
}

std::vector<ResultRow> ResultRows(Database& db, double limit)
{
    std::vector<ResultRow> rows;
    Statement s = db.Prepare(ExpandSelectAliases(BuildResultsSql(limit)));
    // The query's columns stand in another order than the struct's members: column 6 is jy,
    // columns 4 and 5 are cz1 and cz2.
    while (s.Step())
        rows.push_back({int(std::get<std::int64_t>(s.Column(0))), s.Column(1), s.Column(2), s.Column(3),
                        CellOf(s.Column(6)), CellOf(s.Column(4)), CellOf(s.Column(5))});
    return rows;
}

// Null becomes the empty text, the same as Cells::At gives for an empty cell.
std::string CellOf(const Value& v) { return IsNull(v) ? std::string() : ValueText(v); }

void ExpectFirstSheet(const Cells& cells, const WorkingParameters& params, const std::vector<ResultRow>& rows)
{
    // The apostrophe marks a text cell, so a header stored as a number would not match.
    for (const auto& h : ReportHeaders(params))
        EXPECT_EQ(cells.At(1, h.row, h.column), "'" + h.text) << h.row << "," << h.column;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = FirstDataRow + int(i);
        const auto& x = rows[i];
        SCOPED_TRACE("h=" + std::to_string(x.h));
        EXPECT_EQ(cells.At(1, row, ComponentColumn), std::to_string(x.h));
        EXPECT_EQ(cells.At(1, row, ReadingsColumn), CellOf(x.a));
        EXPECT_EQ(cells.At(1, row, ReadingsColumn + 1), CellOf(x.b));
        EXPECT_EQ(cells.At(1, row, ReadingsColumn + 2), CellOf(x.c));
    }
    // The report is written into a template that is saved again, so rows of an earlier, longer
    // report could remain. With 767 rows of 768 this checks the one row left over.
    for (int row = FirstDataRow + int(rows.size()); row < FirstDataRow + TemplateDataRows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row) + ", below the last component");
        EXPECT_EQ(cells.At(1, row, ComponentColumn), "");
        for (int c = ReadingsColumn; c < ReadingsColumn + 3; ++c)
            EXPECT_EQ(cells.At(1, row, c), "");
    }
}

void ExpectEndsWithoutAReport(ReportRig& rig)
{
    struct Case {
        const char* name;
        std::function<void(ReportRig&)> arrange;
        ReportOutcome outcome;
        const char* logged;
    };
    const Case cases[] = {
        {"no template", [](ReportRig& r) { fs::remove(r.exe / ReportTemplate); }, ReportOutcome::NoTemplate,
         "no template"},
        {"no database", [](ReportRig& r) { fs::remove(r.exe / MeasurementDb); }, ReportOutcome::NoDatabase,
         "no database"},
        {"empty report folder", [](ReportRig& r) { r.reportFolder.clear(); }, ReportOutcome::Skipped,
         "no report folder"},
        {"day folder not creatable",
         [](ReportRig& r) {
             fs::remove_all(r.reportFolder);
             WriteText(r.reportFolder, "a file where the folder should be");
         },
         ReportOutcome::Skipped, "cannot make the day folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This has to be a copy: rig.reportFolder refers to the driver's own path, which the third
        // case clears.
        const fs::path saved = rig.reportFolder;
        c.arrange(rig);
        // A fresh log keeps a message of an earlier case from passing for this one's.
        rig.log = MemoryLog();
        EXPECT_EQ(rig.report(), c.outcome) << OutcomeName(c.outcome);
        EXPECT_TRUE(rig.log.Contains("report", c.logged));
        EXPECT_FALSE(fs::exists(ExpectedReport(saved)));
        // Put back what the case took away.
        if (!fs::is_directory(saved)) fs::remove(saved);
        // After the last case a file stood at this path, and it had to go before the folder could
        // be made again.
        fs::create_directories(saved);
        rig.reportFolder = saved;
        if (!fs::exists(rig.exe / ReportTemplate)) rig.restoreTemplate();
        // The new database is blank. A driver that wants readings after these cases has to seed
        // again.
        if (!fs::exists(rig.exe / MeasurementDb)) MakeBlankDatabase(rig.exe / MeasurementDb, Password, 768);
    }
}

}  // namespace driftsort::test
