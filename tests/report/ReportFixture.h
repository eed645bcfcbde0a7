/*
 * Builds the surroundings of one report test: a temporary folder with an install and a report
 * directory, and the means to fill, change and read the measurement table. SetUp puts the template
 * and the database in place before the test body runs. Report then exports from them with the same
 * connections, clock and log that the test can look at afterwards.
 */
#pragma once
// A report's test: an installation with the suite's template and a blank
// database, the real office, a fixed clock.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DataPassword.h"
#include "FileText.h"
#include "ReportSupport.h"
#include "TempFolder.h"
#include "common/InstallationFiles.h"
#include "common/Log.h"
#include "reports/DailyReport.h"
#include "reports/ReportLayout.h"
#include "reports/uno/UnoSpreadsheets.h"
#include "store/BlankDatabase.h"
#include "store/DatabaseConnections.h"

namespace driftsort::test {

namespace fs = std::filesystem;

// Groups of 128, both parts counted from 1: h = 128 gives "1-128" and h = 129 gives "2-001".
inline std::string Label(int h)
{
    return std::to_string((h - 1) / 128 + 1) + "-" + [&] {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%03d", (h - 1) % 128 + 1);
        return std::string(buf);
    }();
}

class ReportFixture : public ::testing::Test {
public:
    // Declared first because the paths below are built from it, and so destroyed last, after the
    // connections and the office.
    TempFolder folder;
    fs::path exe = folder / "install";
    fs::path reportFolder = folder / "E" / "试验报告_ISO124P";
    WorkingParameters params = ReportParams;
    std::string password = Password;
    MemoryLog log;
    DatabaseConnections connections{Password};
    UnoSpreadsheets office{{RealOffice(), SharedProfile()}};
    FixedClock clock{ReportTime};
    std::chrono::seconds deadline{60};

    void SetUp() override
    {
        fs::create_directories(exe);
        fs::create_directories(reportFolder);
        fs::copy_file(FixtureTemplate(), Template());
        MakeBlankDatabase(exe / MeasurementDb, Password, 768);
    }

    // Whatever the test did, no office of it outlives it.
    void TearDown() override
    {
        // Runs while the office member still exists, so its processes must be gone when the test
        // body ends, not only once its destructor has run.
        EXPECT_EQ(ProcessesNaming(SharedProfile()), std::vector<int>{});
        EXPECT_EQ(ProcessesNaming(folder.Path()), std::vector<int>{});
    }

    fs::path Template() const { return exe / ReportTemplate; }
    ReportContext Context(Spreadsheets& with) const
    {
        return {reportFolder,
                exe,
                params,
                password,
                const_cast<DatabaseConnections&>(connections),
                with,
                clock,
                deadline,
                const_cast<MemoryLog&>(log)};
    }
    DailyReport Report() { return ExportDailyReport(Context(office)); }
    fs::path Expected() const { return ExpectedReport(reportFolder); }

    void Seed() { SeedReadings(connections.Get(exe / MeasurementDb)); }
    void Delete(int h) { connections.Get(exe / MeasurementDb).Execute("delete from xxx where h=" + std::to_string(h)); }
    std::vector<ResultRow> Results() { return ResultRows(connections.Get(exe / MeasurementDb), params.DiffLimit); }

    // Readings written as the doubles they are (a text would round them to 15 digits).
    void SetReadings(const std::vector<std::array<std::optional<double>, 3>>& rows)
    {
        // Row i goes to h = i + 1, so rows[0] changes h = 1; an h the table lacks changes nothing.
        // Every parameter is bound anew for each row, an empty optional as an empty Value, so
        // nothing carries over from the row before.
        Database& db = connections.Get(exe / MeasurementDb);
        db.Execute("BEGIN");
        Statement s = db.Prepare("update xxx set a=?, b=?, c=? where h=?");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (int j = 0; j < 3; ++j)
                s.Bind(j + 1, rows[i][j] ? Value{*rows[i][j]} : Value{});
            s.Bind(4, Value{std::int64_t(i + 1)});
            s.Step();
            s.Reset();
        }
        db.Execute("COMMIT");
    }
};

}  // namespace driftsort::test
