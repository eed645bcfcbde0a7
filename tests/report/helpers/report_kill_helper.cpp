// Starts a report with the office given and a long deadline, for a test that
// kills this process while the office runs; or, with --session, only starts
// the office, connects to it, writes READY and waits.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "DataPassword.h"
#include "common/Log.h"
#include "common/WorkingParameters.h"
#include "reports/ExportReport.h"
#include "reports/uno/OfficeSession.h"
#include "reports/uno/UnoSpreadsheets.h"
#include "store/DatabaseConnections.h"

using namespace driftsort;

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--session") {
        OfficeSession session({argv[2], argv[3]}, std::chrono::steady_clock::now() + std::chrono::seconds(600));
        std::ofstream(argv[4]) << getpid() << "\n";
        for (;;)
            pause();
    }
    if (argc != 4) {
        std::cerr << "usage: report_kill_helper TEMPLATE DATABASE OFFICE\n"
                     "       report_kill_helper --session OFFICE PROFILE READY\n";
        return 2;
    }
    WorkingParameters params{25, -45, 85, 768, 11.2};
    const std::string password = test::Password;
    DatabaseConnections connections(password);
    UnoSpreadsheets office({argv[3], std::filesystem::path(argv[1]).parent_path() / "office-profile"});
    NullLog log;
    const ReportEnvironment env{params, password, argv[2], connections, office, std::chrono::seconds(600), log};
    ExportReport(argv[1], std::filesystem::path(argv[1]).parent_path() / "target.xls", env);
    return 0;
}
