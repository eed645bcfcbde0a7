// The [fleet] settings, the password file and the kept runs an upload looks for.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "TempFolder.h"
#include "common/ReadableByOthers.h"
#include "fleet/FleetSettings.h"
#include "fleet/RunRecord.h"
#include "store/RunFiles.h"

using namespace driftsort;
namespace fs = std::filesystem;

namespace {

// Both suites use this one fixture under their own names, and each test gets a temporary folder of
// its own.
class FleetFolder : public ::testing::Test {
protected:
    // Declared before folder, which takes its path from it.
    test::TempFolder temp;
    fs::path folder = temp.Path();
    void Write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
};

using FleetSettingsTest = FleetFolder;
using KeptRunsTest = FleetFolder;

}  // namespace

TEST_F(FleetSettingsTest, TheSectionSaysWhereAndAsWhichStation)
{
    // With enabled false the station is not compared; with warning true at least one warning is
    // expected, whatever its wording.
    struct Case {
        const char* ini;
        bool enabled;
        const char* server;
        const char* station;
        const char* passwordFile;  // relative to the folder, or absolute
        bool warning;
    };
    // Only the first "=" divides key and value, so "Server=host=db1 dbname=fleet" keeps the rest
    // whole. Section and key names match in any case, and blanks around the station are dropped.
    // An empty Server= switches the upload off silently, while a section that lacks the key gets a
    // warning.
    const Case cases[] = {
        {"[database]\nDataPassword=x\n", false, "", "", "", false},  // no [fleet]: nothing at all
        {"[fleet]\nServer=host=db1 dbname=fleet\n", true, "host=db1 dbname=fleet", "bench-7", "", false},
        {"[FLEET]\nserver = host=db1\nStation= line 3 \n", true, "host=db1", "line 3", "", false},
        {"[fleet]\nServer=host=db1\nPasswordFile=secret/pw\n", true, "host=db1", "bench-7", "secret/pw", false},
        {"[fleet]\nServer=host=db1\nPasswordFile=/etc/fleet.pw\n", true, "host=db1", "bench-7", "/etc/fleet.pw", false},
        {"[fleet]\nStation=line 3\n", false, "", "", "", true},  // a section without a server is named
        {"[fleet]\nServer=\n", false, "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        Write(folder / "installation.ini", c.ini);
        // The second argument is the computer's name, used when the file has no Station=. Its
        // blanks are trimmed too, giving "bench-7".
        const FleetSettings s = LoadFleetSettings(folder, "  bench-7 ");
        EXPECT_EQ(s.Enabled(), c.enabled);
        EXPECT_EQ(s.server, c.server);
        if (c.enabled) {
            EXPECT_EQ(s.station, c.station);
        }
        // The empty case is taken first because joining the folder with an empty path would give
        // the folder itself, not an empty path.
        const fs::path expected = std::string(c.passwordFile).empty()      ? fs::path()
                                  : fs::path(c.passwordFile).is_absolute() ? fs::path(c.passwordFile)
                                                                           : folder / c.passwordFile;
        EXPECT_EQ(s.passwordFile, expected);
        EXPECT_EQ(!s.warnings.empty(), c.warning);
    }
}

TEST_F(FleetSettingsTest, AComputerWithoutANameAndNoStationSendsNothing)
{
    Write(folder / "installation.ini", "[fleet]\nServer=host=db1\n");
    // With no Station= and an empty computer name there is nothing to file the runs under, so a
    // valid server alone does not switch the upload on.
    const FleetSettings s = LoadFleetSettings(folder, "");
    EXPECT_FALSE(s.Enabled());
    ASSERT_EQ(s.warnings.size(), 1u);
    // The warning names the setting that has to be added.
    EXPECT_NE(s.warnings[0].find("Station="), std::string::npos);
}

TEST_F(FleetSettingsTest, ThePasswordIsTheFirstLineOfAFileOnlyItsOwnerReads)
{
    struct Case {
        const char* content;
        std::optional<std::string> password;
    };
    // Only the line end is removed, with or without its "\r"; blanks belong to the password, so "
    // spaced " stays as it is. An empty first line means no password, even if more text follows.
    const Case cases[] = {
        {"s3cret\n", "s3cret"},     {"s3cret\r\nsecond line\n", "s3cret"},     {"no line end", "no line end"},
        {" spaced \n", " spaced "}, {"\nafter an empty line\n", std::nullopt}, {"", std::nullopt}};
    const fs::path file = folder / "pw";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        Write(file, c.content);
        // A newly written file gets its permissions from the process's umask and is often readable
        // by others. It has to be narrowed first, or the read would be refused for that reason.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        std::string error;
        EXPECT_EQ(ReadPasswordFile(file, error), c.password);
        // The error text is set exactly when there is no password, so a caller may test either.
        EXPECT_EQ(error.empty(), c.password.has_value()) << error;
        if (c.password) {
            EXPECT_EQ(error.find(*c.password), std::string::npos);
        }
    }
    std::string error;
    EXPECT_FALSE(ReadPasswordFile(folder / "missing", error));
    // The error for a file that does not exist carries its name.
    EXPECT_NE(error.find("missing"), std::string::npos);
}

TEST_F(FleetSettingsTest, APasswordFileOthersMayReadIsNotUsed)
{
    const fs::path file = folder / "pw";
    Write(file, "s3cret\n");
    fs::permissions(file,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // Where permission bits do not tell who may read, setting them above proves nothing, so the
    // test is skipped rather than failed.
    if (!ReadableByOthers(file)) GTEST_SKIP() << "this platform tells no reader by the permission bits";
    std::string error;
    EXPECT_FALSE(ReadPasswordFile(file, error));
    EXPECT_NE(error.find("readable by others"), std::string::npos);
    // The refusal must not repeat the password, as the message may be shown or logged.
    EXPECT_EQ(error.find("s3cret"), std::string::npos);
}

TEST_F(KeptRunsTest, RunsInTheirFolderAndBesideTheDatabaseOldestFirst)
{
    // The names are written out of order and in both places, so the order in the result can only
    // come from the listing.
    for (const char* name : {"runs/2024-05-02_080000.mdb", "runs/2024-05-01_101500.mdb", "runs/2024-05-01_101500_2.mdb",
                             "DData-2024-05-01_120000.mdb", "DData-2024-05-01_101500_3.mdb",
                             // Not runs: another name, a half-made copy, the working file, another database's.
                             "runs/notes.mdb", "runs/2024-05-03_080000.mdb.partial", "DData.mdb", "DDatak.mdb",
                             "Other-2024-05-01_101500.mdb", "DData-2024-05-01.mdb", "runs/2024-05-01_101500.ini"})
        Write(folder / name, "x");
    fs::create_directories(folder / "runs" / "2024-05-04_080000.mdb");  // a folder is no run
    std::vector<std::string> names;
    for (const auto& run : ListKeptRuns(folder))
        names.push_back(RunName(run) + " " + run.time);
    // The time decides across both places: the copy beside the database at 12:00 comes between
    // runs from the runs folder. Three runs share 10:15:00, since a suffix such as _2 keeps names
    // apart and is not part of the time.
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "2024-05-01_101500.mdb 2024-05-01 10:15:00", "2024-05-01_101500_2.mdb 2024-05-01 10:15:00",
                  "DData-2024-05-01_101500_3.mdb 2024-05-01 10:15:00",
                  "DData-2024-05-01_120000.mdb 2024-05-01 12:00:00", "2024-05-02_080000.mdb 2024-05-02 08:00:00"}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ListKeptRuns(folder / "nothing here").empty());
}
