/*
 * Checks how the [report] section of installation.ini overrides the default office path, profile
 * folder and deadline. Each case writes the file anew into one folder and loads it, so the cases
 * must not depend on each other.
 */
#include "reports/ReportSettings.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace driftsort;
namespace fs = std::filesystem;

TEST(ReportSettingsTest, TheReportSectionOverridesTheDefaults)
{
    const fs::path folder =
        fs::temp_directory_path() /
        ("driftsort-report-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // An absolute profile path has to be taken unchanged, while "lo" is placed under the settings
    // folder. The path is only compared and need not exist.
    const fs::path absolute = fs::temp_directory_path() / "elsewhere" / "profile";
    struct Case {
        std::string ini;
        fs::path office;
        fs::path profile;
        int deadline;
        std::size_t warnings;
    };
    // An empty value counts as not set and gives the default silently. A deadline of 0, -5 or "two
    // minutes" also gives 120 seconds, but with one warning.
    const Case cases[] = {
        {"", DefaultOffice, folder / DefaultProfileFolder, 120, 0},
        {"[database]\nDataPassword=x\n", DefaultOffice, folder / DefaultProfileFolder, 120, 0},
        {"[report]\nOffice=/opt/lo/soffice.bin\nProfile=lo\nDeadline=30\n", "/opt/lo/soffice.bin", folder / "lo", 30,
         0},
        {"[REPORT]\nprofile=" + absolute.string() + "\n", DefaultOffice, absolute, 120, 0},
        {"[report]\nOffice=\nProfile=\nDeadline=\n", DefaultOffice, folder / DefaultProfileFolder, 120, 0},
        {"[report]\nDeadline=0\n", DefaultOffice, folder / DefaultProfileFolder, 120, 1},
        {"[report]\nDeadline=-5\n", DefaultOffice, folder / DefaultProfileFolder, 120, 1},
        {"[report]\nDeadline=two minutes\n", DefaultOffice, folder / DefaultProfileFolder, 120, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        fs::create_directories(folder);
        // Truncating removes the previous case's text, so an empty case really reads an empty
        // file.
        std::ofstream(folder / "installation.ini", std::ios::trunc) << c.ini;
        const ReportSettings s = LoadReportSettings(folder);
        EXPECT_EQ(s.office, c.office);
        EXPECT_EQ(s.profile, c.profile);
        EXPECT_EQ(s.deadline, std::chrono::seconds(c.deadline));
        EXPECT_EQ(s.warnings.size(), c.warnings);
    }
    // No settings file at all: the defaults.
    fs::remove(folder / "installation.ini");
    EXPECT_EQ(LoadReportSettings(folder).deadline, std::chrono::seconds(DefaultDeadlineSeconds));
    EXPECT_EQ(LoadReportSettings(folder).office, fs::path(DefaultOffice));
    // The error code keeps a failed cleanup from throwing.
    std::error_code ec;
    fs::remove_all(folder, ec);
}
