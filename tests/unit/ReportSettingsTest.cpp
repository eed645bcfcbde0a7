#include "reports/ReportSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.h"

using namespace driftsort;
namespace fs = std::filesystem;

TEST(ReportSettingsTest, TheDeadlineComesFromTheReportSection)
{
    const test::TempFolder temp;
    const fs::path& folder = temp.Path();
    struct Case {
        std::string ini;
        int deadline;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"", 120, 0},
        {"[database]\nDataPassword=x\n", 120, 0},
        {"[report]\nOffice=/opt/lo/soffice.bin\nProfile=lo\nDeadline=30\n", 30, 0},
        {"[REPORT]\ndeadline= 45 \n", 45, 0},
        {"[report]\nDeadline=\n", 120, 0},
        {"[report]\nDeadline=0\n", 120, 1},
        {"[report]\nDeadline=-5\n", 120, 1},
        {"[report]\nDeadline=two minutes\n", 120, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        fs::create_directories(folder);
        std::ofstream(folder / "installation.ini", std::ios::trunc) << c.ini;
        const ReportSettings s = LoadReportSettings(folder);
        EXPECT_EQ(s.deadline, std::chrono::seconds(c.deadline));
        EXPECT_EQ(s.warnings.size(), c.warnings);
    }
    // No settings file at all: the default.
    fs::remove(folder / "installation.ini");
    EXPECT_EQ(LoadReportSettings(folder).deadline, std::chrono::seconds(DefaultDeadlineSeconds));
}
