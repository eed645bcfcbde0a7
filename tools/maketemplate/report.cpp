// Writes one report of an installation straight from its template and
// database, the way command "5" does, and prints how long each took: for
// benchmarks and pictures.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>

#include "common/InstallationFiles.h"
#include "common/InstallationSettings.h"
#include "common/Log.h"
#include "reports/ExportReport.h"
#include "reports/ReportSettings.h"
#include "reports/uno/OfficeSettings.h"
#include "reports/uno/UnoSpreadsheets.h"
#include "store/DatabaseConnections.h"

using namespace driftsort;
namespace fs = std::filesystem;

// The database connections and the office object are made once, before the loop, so the time to
// construct them is in no report's figure. Returns 2 for wrong arguments, 1 when a report was not
// copied, 0 otherwise.
int main(int argc, char** argv)
{
    int repeat = 1;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A count below 1 is raised to 1: --repeat 0 still writes one report.
        if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::stoi(argv[++i]));
        else
            args.push_back(a);
    }
    if (args.size() != 2) {
        std::cerr
            << "usage: driftsort-report [--repeat N] INSTALL_FOLDER TARGET.xls\n"
               "  fills INSTALL_FOLDER/DReport.xls from its DData.mdb with the settings file's default working values\n"
               "  and copies it to TARGET.xls; prints the milliseconds of each report.\n";
        return 2;
    }
    const fs::path folder = fs::absolute(args[0]);
    const InstallationSettings installation = LoadInstallationSettings(folder);
    const ReportSettings report = LoadReportSettings(folder);
    // The same five values ReportSheetTitles takes for the template's headers; a change to one
    // belongs in the other too.
    WorkingParameters params{25, -45, 85, 768, 11.2};
    MemoryLog log;
    DatabaseConnections connections(installation.dataPassword);
    UnoSpreadsheets office(LoadOfficeOptions(folder));
    const ReportEnvironment env{
        params, installation.dataPassword, folder / MeasurementDb, connections, office, report.deadline, log};
    int failures = 0;
    for (int i = 0; i < repeat; ++i) {
        // A steady clock, so that setting the system time during a report cannot distort its
        // figure.
        const auto start = std::chrono::steady_clock::now();
        const ReportOutcome outcome = ExportReport(folder / ReportTemplate, fs::absolute(args[1]), env);
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::cout << "report " << (i + 1) << ": " << OutcomeName(outcome) << " in " << ms << " ms\n";
        // Any outcome but Copied counts as a failure, yet the loop goes on, so a later repeat
        // still gets its line.
        if (outcome != ReportOutcome::Copied) ++failures;
    }
    // The log goes to stderr after the last report, which leaves only the timing lines on stdout.
    for (const auto& e : log.Entries())
        std::cerr << LevelName(e.level) << " " << e.unit << ": " << e.message << "\n";
    return failures ? 1 : 0;
}
