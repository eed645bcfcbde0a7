/*
 * Finding and filling the data folder is checked on a package layout built in a temporary folder.
 * LocateInstallation decides from the program's folder and two environment values where the data
 * belongs and whether there are default files to make it from. MakeDataFolder then acts on that
 * place: it copies what is missing, keeps what is there and reports to the log instead of
 * throwing. An empty defaults path is what links the two, for it marks a folder installation, in
 * which nothing is to be made.
 */
#include "common/DataFolder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "FileText.h"
#include "TempFolder.h"

using namespace driftsort;
namespace fs = std::filesystem;
using driftsort::test::FileText;

namespace {

// The stream is a temporary that is closed at the end of its statement, so the text is on disk
// when this returns. An existing file is replaced, which the tests use to play a user's edit or a
// package upgrade.
void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A temporary root with a package's layout: <root>/usr/lib/driftsort holds the
// program, <root>/usr/share/driftsort the files a data folder is made from.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = root / "usr" / "lib" / "driftsort";
        share = root / "usr" / "share" / "driftsort";
        // The program's folder is left without an installation.ini, since one there would make
        // this a folder installation.
        fs::create_directories(program);
        Write(share / "installation.ini", "[folders]\nDriveE=E\n[database]\nDataPassword=secret\n");
        Write(share / "abc.ini", "[WORKING]\ne=11.2\n");
        Write(share / "NewTest_N.SPJ", "; project\n");
        Write(share / "DReport.xls", "template");
        Write(share / "DDatak.mdb", "blank");
    }
    // Only the data home is passed, with an empty home folder, so the data always lands in
    // <root>/xdg/driftsort. It is worked out at each call and therefore sees files a test has
    // added since.
    InstallationPlace Place() const { return LocateInstallation(program, (root / "xdg").string(), ""); }

    // Has to be declared before root, which is initialized from its path; members are initialized
    // in the order of their declaration.
    test::TempFolder temp;
    fs::path root = temp.Path(), program, share;
};

}  // namespace

// The layout is the same wherever the package is unpacked; the data folder follows the environment.
TEST(DataFolderLocateTest, TheFolderFollowsTheLayoutAndTheEnvironment)
{
    const test::TempFolder temp;
    const fs::path& root = temp.Path();
    const fs::path lib = root / "usr" / "lib" / "driftsort";
    const fs::path share = root / "usr" / "share" / "driftsort";
    const fs::path portable = root / "portable";
    const fs::path bare = root / "bare" / "lib" / "driftsort";
    fs::create_directories(lib);
    fs::create_directories(bare);
    Write(share / "installation.ini", "[database]\nDataPassword=x\n");
    Write(portable / "installation.ini", "[database]\nDataPassword=x\n");
    // A package whose folder beside the program also holds settings is a folder installation.
    Write(root / "opt" / "share" / "driftsort" / "installation.ini", "");
    Write(root / "opt" / "lib" / "driftsort" / "installation.ini", "");
    const std::string xdg = (root / "xdg").string();
    const std::string home = (root / "home").string();

    // An empty defaults path means that the program runs in its own folder and no data folder is
    // made. With neither variable set a package falls back to that as well, but with a warning.
    struct Case {
        const char* name;
        fs::path program;
        std::string xdg, home;
        fs::path folder, defaults;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"package, XDG_DATA_HOME set", lib, xdg, home, root / "xdg" / "driftsort", share, 0},
        {"package, trailing separator", lib / "", xdg, home, root / "xdg" / "driftsort", share, 0},
        {"package, no XDG_DATA_HOME", lib, "", home, root / "home" / ".local" / "share" / "driftsort", share, 0},
        {"package, relative XDG_DATA_HOME is ignored", lib, "data", home,
         root / "home" / ".local" / "share" / "driftsort", share, 0},
        {"package, neither set", lib, "", "", lib, {}, 1},
        {"folder installation", portable, xdg, home, portable, {}, 0},
        {"settings beside the program win",
         root / "opt" / "lib" / "driftsort",
         xdg,
         home,
         root / "opt" / "lib" / "driftsort",
         {},
         0},
        {"no settings anywhere", bare, xdg, home, bare, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallationPlace place = LocateInstallation(c.program, c.xdg, c.home);
        // Both sides are normalized by spelling alone, so a path that goes up through ".."
        // compares equal to the direct one.
        EXPECT_EQ(place.folder.lexically_normal(), c.folder.lexically_normal());
        EXPECT_EQ(place.defaults.lexically_normal(), c.defaults.lexically_normal());
        EXPECT_EQ(place.warnings.size(), c.warnings);
        // Where there are no defaults the tools stay with the current folder "."; otherwise they
        // are looked for in the data folder.
        EXPECT_EQ(DefaultToolFolder(place), c.defaults.empty() ? fs::path(".") : place.folder);
    }
}

TEST_F(DataFolderTest, TheFirstStartMakesAnOwnerOnlyFolderFromThePackagesFiles)
{
    const InstallationPlace place = Place();
    // Without defaults MakeDataFolder would have nothing to copy, and the checks below would fail
    // for a reason that is hard to see.
    ASSERT_FALSE(place.defaults.empty());
    MemoryLog log;
    MakeDataFolder(place, log);

    const fs::path data = root / "xdg" / "driftsort";
    for (const char* name : {"installation.ini", "abc.ini", "NewTest_N.SPJ", "DReport.xls", "DDatak.mdb"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FileText(data / name), FileText(share / name));
    }
    // The package ships no DData.mdb: the working database is made as a copy of the blank
    // DDatak.mdb.
    EXPECT_EQ(FileText(data / "DData.mdb"), "blank");
    // DriveE=E in the copied settings is a relative path, so it is taken from the data folder and
    // created there.
    EXPECT_TRUE(fs::is_directory(data / "E"));
    // Copies may pass through a ".part" name on their way; none may be left once the folder is
    // made.
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    EXPECT_TRUE(log.Contains("data folder", "made " + data.string()));
    for (const auto& e : log.Entries())
        EXPECT_NE(e.level, LogLevel::Error) << e.message;
#ifndef _WIN32
    // The folder and the files in it must give group and others no permission at all, since the
    // settings hold the database password. Windows is left out because its access rights are not
    // expressed by these bits.
    const auto others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(data).permissions() & others, fs::perms::none);
    EXPECT_EQ(fs::status(data / "installation.ini").permissions() & others, fs::perms::none);
    EXPECT_EQ(fs::status(data / "DData.mdb").permissions() & others, fs::perms::none);
#endif
}

TEST_F(DataFolderTest, ALaterStartKeepsWhatTheFolderHoldsAndAddsWhatItLacks)
{
    const InstallationPlace place = Place();
    MemoryLog first;
    MakeDataFolder(place, first);
    const fs::path data = place.folder;
    // Settings, working database and blank now all differ from the package's files, so any
    // overwriting would show in the text.
    Write(data / "installation.ini", "[folders]\nDriveE=/srv/e\n[database]\nDataPassword=own\n");
    Write(data / "DData.mdb", "readings");
    Write(data / "DDatak.mdb", "own blank");
    fs::remove(data / "DReport.xls");
    fs::remove(data / "abc.ini");
    // A package that was upgraded meanwhile.
    Write(share / "installation.ini", "[database]\nDataPassword=new\n");

    MemoryLog second;
    MakeDataFolder(place, second);
    // The owner's password stays although the upgraded package brings another one: an existing
    // file is neither replaced nor merged.
    EXPECT_EQ(FileText(data / "installation.ini"), "[folders]\nDriveE=/srv/e\n[database]\nDataPassword=own\n");
    EXPECT_EQ(FileText(data / "DData.mdb"), "readings");
    EXPECT_EQ(FileText(data / "DDatak.mdb"), "own blank");
    EXPECT_EQ(FileText(data / "DReport.xls"), "template");
    EXPECT_EQ(FileText(data / "abc.ini"), "[WORKING]\ne=11.2\n");
    // Two files were missing and two entries are expected, so what was merely kept is not logged.
    EXPECT_EQ(second.Entries().size(), 2u);

    // A working database made anew starts from the folder's own blank.
    fs::remove(data / "DData.mdb");
    MemoryLog third;
    MakeDataFolder(place, third);
    // The package's blank still says "blank". Getting "own blank" proves that the copy was taken
    // from the data folder and not from the package.
    EXPECT_EQ(FileText(data / "DData.mdb"), "own blank");
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeIsLoggedAndNothingIsThrown)
{
    // The data home is a file: nothing can be made below it.
    Write(root / "file", "x");
    const InstallationPlace place = LocateInstallation(program, (root / "file").string(), "");
    MemoryLog log;
    // A start must survive a data home that cannot be used; the failure is told in the log only.
    EXPECT_NO_THROW(MakeDataFolder(place, log));
    EXPECT_TRUE(log.Contains("data folder", "cannot make the data folder"));
    EXPECT_TRUE(fs::is_regular_file(root / "file"));

    // A default file the package lacks is named, and the others are still made.
    fs::remove(share / "DReport.xls");
    // This place uses the usable data home again, so only the removed template can fail.
    const InstallationPlace good = Place();
    MemoryLog partial;
    MakeDataFolder(good, partial);
    // The entry gives the full path of the file that could not be made, in the data folder rather
    // than in the package.
    EXPECT_TRUE(partial.Contains("data folder", "cannot make " + (good.folder / "DReport.xls").string()));
    EXPECT_TRUE(fs::exists(good.folder / "DData.mdb"));
}

TEST_F(DataFolderTest, AFolderInstallationIsLeftAsItIs)
{
    // Settings beside the program win over the package's share folder, which the fixture has still
    // put in place.
    Write(program / "installation.ini", "[database]\nDataPassword=x\n");
    const InstallationPlace place = Place();
    EXPECT_EQ(place.folder, program);
    MemoryLog log;
    MakeDataFolder(place, log);
    // Neither a log entry nor a data home may appear: for a folder installation the call has no
    // effect at all.
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(fs::exists(root / "xdg"));
}
