/*
 * Far more text is written through a FileLog than its cap allows, and then the two files left on
 * disk are examined. When the log is full its older lines go to a second file with ".1" added to
 * the name, and each of the two has to stay within the cap.
 */
#include "common/FileLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FileText.h"
#include "FixedClock.h"
#include "TempFolder.h"

using namespace driftsort;
namespace fs = std::filesystem;
using driftsort::test::FileText;

TEST(FileLogTest, NeitherFilePassesTheCapAndTheNewestLineIsKept)
{
    const test::TempFolder folder;
    const fs::path file = folder / "driftsort.log";
    constexpr std::size_t cap = 8 * 1024;
    {
        const test::FixedClock clock({2027, 1, 2, 7, 5, 9});
        // The log lives only in this block, so it is closed before the files are measured and
        // read.
        FileLog log(file, clock, cap, false);
        // 200 messages of over 300 characters make more than 60,000 bytes, over seven times the
        // cap of 8192, so the files have to change over several times.
        for (int i = 0; i < 200; ++i)
            log.Error("command 1", "batch " + std::to_string(i) + " \"" + std::string(300, 'x') + "\"");
        // One message far past the cap: cut to a line, never a file of its own past it.
        log.Error("command 1", std::string(4 * 1024 * 1024, 'y'));
        log.Info("exit", "the newest line");
    }
    ASSERT_TRUE(fs::exists(file.string() + ".1"));
    EXPECT_LE(fs::file_size(file), cap);
    EXPECT_LE(fs::file_size(file.string() + ".1"), cap);
    const std::string newest = FileText(file);
    EXPECT_NE(newest.find("2027-01-02 07:05:09 "), std::string::npos) << "stamped with the clock's time";
    EXPECT_NE(newest.find("[exit] the newest line\n"), std::string::npos);
#ifndef _WIN32
    const auto others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(file).permissions() & others, fs::perms::none);
    EXPECT_EQ(fs::status(file.string() + ".1").permissions() & others, fs::perms::none);
#endif
}
