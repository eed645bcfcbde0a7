/*
 * Checks what ApplyWorkingSettings makes of the [WORKING] section of an INI file. One test writes
 * a table of contents to files of their own in a temporary folder, applies each and compares the
 * five numbers and the count of errors. The other passes a path at which no file exists. The limit
 * e differs from a to d: bad text there is reported and leaves the field alone, instead of giving
 * the default.
 */
#include "common/WorkingSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.h"

using namespace driftsort;
namespace fs = std::filesystem;

TEST(WorkingSettingsTest, KeysConvertWithTheirDefaults)
{
    struct Case {
        const char* content;
        WorkingParameters expected;
        bool limitError;
    };
    const WorkingParameters defaults{25, -45, 85, 768, 11.2};
    // Section and key names match in either case, blanks around a value are dropped, and both 0x
    // and $ mark hex, so $20 is 32. A negative e loses its sign: -3.5 is expected as 3.5.
    const Case cases[] = {
        {"[WORKING]\na=25\nb=-45\nc=85\nd=768\ne=11.2\n", defaults, false},
        {"[WORKING]\n", defaults, false},  // missing keys take their default text
        {"", defaults, false},             // no section at all
        {"[working]\nA= 30 \ne= -3.5\n", {30, -45, 85, 768, 3.5}, false},
        {"[WORKING]\na=abc\nb=\nc=1.5\nd=0x300\n", {25, -45, 85, 768, 11.2}, false},
        {"[WORKING]\nd=$20\n", {25, -45, 85, 32, 11.2}, false},
        {"[WORKING]\nd=-8\ne=0\n", {25, -45, 85, -8, 0}, false},
        {"[WORKING]\na=1\nb=2\nc=3\nd=4\ne=abc\n", {1, 2, 3, 4, 7}, true},  // e keeps what it was
        {"[WORKING]\ne=\n", {25, -45, 85, 768, 7}, true},                   // an empty e is not a number
        {"[OTHER]\na=1\n[WORKING]\nb=2\n", {25, 2, 85, 768, 11.2}, false},
    };
    const test::TempFolder folder;
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto file = folder / ("abc" + std::to_string(i++) + ".ini");
        std::ofstream(file) << c.content;
        WorkingParameters p;
        // 7 is neither zero nor the default 11.2, so a row that expects 7 shows that a bad e wrote
        // nothing.
        p.DiffLimit = 7;
        std::vector<std::string> errors;
        ApplyWorkingSettings(file, p, errors);
        EXPECT_EQ(p.RoomTemp, c.expected.RoomTemp);
        EXPECT_EQ(p.LowTemp, c.expected.LowTemp);
        EXPECT_EQ(p.HighTemp, c.expected.HighTemp);
        EXPECT_EQ(p.MaxComponent, c.expected.MaxComponent);
        EXPECT_DOUBLE_EQ(p.DiffLimit, c.expected.DiffLimit);
        EXPECT_EQ(errors.size(), c.limitError ? 1u : 0u);
    }
    // d=0x300 is 768 either way; make sure hex is really read.
    auto hex = folder / "hex.ini";
    std::ofstream(hex) << "[WORKING]\nd=0x301\n";
    WorkingParameters p;
    std::vector<std::string> errors;
    ApplyWorkingSettings(hex, p, errors);
    EXPECT_EQ(p.MaxComponent, 769);
}

TEST(WorkingSettingsTest, WithoutTheFileEverythingStaysZero)
{
    const test::TempFolder folder;
    WorkingParameters p;
    std::vector<std::string> errors;
    // An absent file differs from an empty one: the empty text in the table above gives a=25, here
    // a stays 0.
    ApplyWorkingSettings(folder / "absent.ini", p, errors);
    EXPECT_EQ(p.RoomTemp, 0);
    EXPECT_EQ(p.MaxComponent, 0);
    EXPECT_EQ(p.DiffLimit, 0);
    EXPECT_TRUE(errors.empty());
}
