/*
 * Times the program's daily report against a bare UNO client, each working on its own copy of the
 * same template. MeasureReport sets up two folders, seeds the program's database with made
 * readings and then runs the two sides in pairs, swapping which goes first. The files of the first
 * pair, warm-up or not, are read back through xlrd. A report that was not copied, an unreadable
 * workbook or missing verdict texts end the measurement with an exception.
 */
#include "ReportBench.h"
#include "CommandOutput.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "RawStore.h"
#include "Readings.h"
#include "bare/BareUnoReport.h"
#include "common/Clock.h"
#include "common/InstallationFiles.h"
#include "common/Log.h"
#include "common/WorkingParameters.h"
#include "reports/DailyReport.h"
#include "reports/ReportSettings.h"
#include "reports/uno/OfficeSettings.h"
#include "reports/uno/UnoSpreadsheets.h"
#include "store/BlankDatabase.h"
#include "store/DatabaseConnections.h"

namespace driftsort::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Indexed by the temperature number that Reading takes: 0 goes to a, 1 to b, 2 to c.
const char* const Columns[] = {"a", "b", "c"};

// A run's readings of the first `components` components, all three temperatures.
void SeedRun(const fs::path& db, const std::string& password, int components)
{
    MakeBlankDatabase(db, password, DefaultComponents);
    RawStore store(db, password, {});
    for (int t = 0; t < 3; ++t) {
        std::vector<std::pair<std::int64_t, double>> rows;
        for (std::int64_t h = 1; h <= components; ++h)
            rows.emplace_back(h, Reading(t, h));
        store.CommitRows(Columns[t], rows);
    }
}

// Every cell of every sheet as xlrd reads the stored file, results of formulas included.
std::string Cells(const fs::path& xls)
{
    // The script holds double quotes only, because the shell command wraps it in single quotes.
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1])\n"
        "for s in b.sheets():\n"
        "    print(s.name)\n"
        "    for r in range(s.nrows): print(r, s.row_values(r))\n";
    const std::string out = CommandOutput("/usr/bin/python3 -c '" + script + "' '" + xls.string() + "' 2>&1");
    // The command's 2>&1 puts Python's error output into the same text, so a failed read shows as
    // a traceback here.
    if (out.find("Traceback") != std::string::npos)
        throw std::runtime_error("cannot read " + xls.string() + ": " + out);
    return out;
}

// The program's workbook holds the verdicts, the results of text formulas,
// which a store without entering them again writes as 0; the bare client's is
// the template stored again, readable as Excel 97.
void CheckStoredFiles(const fs::path& program, const fs::path& bare)
{
    // Python prints text cells in quotes, and the search includes them to match whole cells: '不合格'
    // ends in 合格' but does not contain '合格' with its opening quote. One verdict of either kind is
    // enough.
    const std::string a = Cells(program);
    if (a.find("'合格'") == std::string::npos && a.find("'不合格'") == std::string::npos)
        throw std::runtime_error(program.string() + " stores no verdict texts");
    // Called only for its exception when the file cannot be read; the cells themselves are
    // dropped.
    Cells(bare);
}

}  // namespace

Figure MeasureReport(const ReportOptions& o)
{
    Figure f{"report", "ms", {}, {}, 1.2, {}};
    const fs::path source = o.install / ReportTemplate;
    if (!fs::is_regular_file(source)) throw std::runtime_error("no " + source.string() + " (./x install makes it)");
    const ReportSettings settings = LoadReportSettings(o.install);

    const fs::path programFolder = o.work / "program", bareFolder = o.work / "bare";
    fs::create_directories(programFolder / "E");
    fs::create_directories(bareFolder / "out");
    fs::copy_file(source, programFolder / ReportTemplate, fs::copy_options::overwrite_existing);
    fs::copy_file(source, bareFolder / ReportTemplate, fs::copy_options::overwrite_existing);
    SeedRun(programFolder / MeasurementDb, o.password, o.components);

    // The program's side, as command "5" has it.
    const WorkingParameters params{25, -45, 85, 768, 11.2};
    MemoryLog log;
    DatabaseConnections connections(o.password);
    // The program's office gets a profile folder of its own, apart from the bare client's, so
    // neither side works with settings the other has left.
    UnoSpreadsheets office({LoadOfficeOptions(o.install).program, o.work / "program-profile"});
    SystemClock clock;
    const ReportContext context{
        programFolder / "E", programFolder, params, o.password, connections, office, clock, settings.deadline, log};
    fs::path programFile;
    auto program = [&] {
        const auto start = Clock::now();
        const DailyReport report = ExportDailyReport(context);
        // The clock stops before the outcome is checked, so the checks below cost the figure
        // nothing.
        const double ms = Ms(Clock::now() - start);
        if (report.outcome != ReportOutcome::Copied) {
            std::string why;
            // The log is shared by all turns, so the message lists what earlier reports logged as
            // well.
            for (const auto& e : log.Entries())
                why += "\n  " + e.unit + ": " + e.message;
            throw std::runtime_error(std::string("the program's report ended ") + OutcomeName(report.outcome) + why);
        }
        programFile = report.file;
        return ms;
    };

    BareReportWork work;
    work.office = LoadOfficeOptions(o.install).program;
    work.profile = o.work / "bare-profile";
    work.templateFile = bareFolder / ReportTemplate;
    work.target = bareFolder / "out" / "report.xls";
    auto bound = [&] {
        const auto start = Clock::now();
        BareUnoReport(work);
        return Ms(Clock::now() - start);
    };

    bool checked = false;
    // Even turns run the program first, odd ones the bound, so neither side always follows the
    // other. Times are stored only after both have finished, which keeps values and bounds paired
    // by index.
    auto pairOf = [&](int i, bool timed) {
        double v = 0, b = 0;
        if (i % 2) {
            b = bound();
            v = program();
        } else {
            v = program();
            b = bound();
        }
        if (timed) {
            f.values.push_back(v);
            f.bounds.push_back(b);
        }
        // Must follow both jobs: programFile is empty until the program's side has run once. The
        // check falls outside both timings.
        if (!checked) {
            CheckStoredFiles(programFile, work.target);
            checked = true;
        }
    };
    if (o.warmUp) pairOf(0, false);
    for (int i = 0; i < o.runs; ++i)
        pairOf(i, true);
    return f;
}

}  // namespace driftsort::bench
