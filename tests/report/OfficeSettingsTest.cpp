/*
 * Writes one installation.ini after another into a temporary folder and checks which office
 * program and which profile folder LoadOfficeOptions takes from each. A missing or empty value
 * gives the default, and a relative profile is placed below the installation's folder.
 */
#include "reports/uno/OfficeSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.h"

using namespace driftsort;
namespace fs = std::filesystem;

TEST(OfficeSettingsTest, TheReportSectionChoosesTheOfficeAndItsProfile)
{
    const test::TempFolder temp;
    const fs::path& folder = temp.Path();
    const fs::path absolute = fs::temp_directory_path() / "elsewhere" / "profile";
    struct Case {
        std::string ini;
        fs::path office;
        fs::path profile;
    };
    // The fourth case writes section and key in another letter case and gives an absolute profile,
    // which is taken as it is.
    const Case cases[] = {
        {"", DefaultOffice, folder / DefaultProfileFolder},
        {"[database]\nDataPassword=x\n", DefaultOffice, folder / DefaultProfileFolder},
        {"[report]\nOffice=/opt/lo/soffice.bin\nProfile=lo\nDeadline=30\n", "/opt/lo/soffice.bin", folder / "lo"},
        {"[REPORT]\nprofile=" + absolute.string() + "\n", DefaultOffice, absolute},
        {"[report]\nOffice=\nProfile=\n", DefaultOffice, folder / DefaultProfileFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        fs::create_directories(folder);
        // Each case replaces the file of the one before; the stream is closed before the options
        // are read.
        std::ofstream(folder / "installation.ini", std::ios::trunc) << c.ini;
        const OfficeOptions o = LoadOfficeOptions(folder);
        EXPECT_EQ(o.program, c.office);
        EXPECT_EQ(o.profile, c.profile);
    }
    // Without any file the default holds as well.
    fs::remove(folder / "installation.ini");
    EXPECT_EQ(LoadOfficeOptions(folder).program, fs::path(DefaultOffice));
}
