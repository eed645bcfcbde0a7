/*
 * Checks that resetting the measurement database first files the finished run as a separate copy
 * in the runs folder, and that trouble with the archive does not stop the reset. The tests post
 * readings through the dataset, note the closed file's bytes where they are compared later, and
 * then let Reset hand a new RunArchive to ResetDatabase. Dataset, connections, log and the
 * hand-set clock live for a whole test, so several resets in a row act on the same state, and the
 * clock's time reappears in the expected file names. The last two tests read kept runs back
 * through the results tool and check how the KeepRuns setting is loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "common/Clock.h"
#include "common/InstallationSettings.h"
#include "common/Log.h"
#include "common/Verdicts.h"
#include "store/DatabaseConnections.h"
#include "store/DatabaseFiles.h"
#include "store/QueryTexts.h"
#include "store/ResetDatabase.h"
#include "store/ResultsDataset.h"
#include "store/RunArchive.h"

namespace driftsort {
namespace {

// A clock that stands still until a test changes now, which makes run names predictable:
// 2024-05-07 09:03:01 gives 2024-05-07_090301.mdb.
class SetClock final : public Clock {
public:
    LocalTime Now() const override { return now; }
    LocalTime now{2024, 5, 7, 9, 3, 1};
};

std::string Tool(const char* name) { return test::ShellQuoted(std::string(DRIFTSORT_TOOLS_DIR) + "/" + name); }

class RunArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Eight components, so the tests may post to h from 1 to 8.
        test::MakeInstallation(folder.Path(), 8);
        dataset.SetConnection(db);
        dataset.SetQueryText(BuildResultsSql(11.2));
        dataset.Open();
    }

    void Post(std::int64_t h, const char* column, const char* text)
    {
        // A failed ASSERT returns from Post only, not from the calling test, which goes on with
        // the reading unposted.
        ASSERT_TRUE(dataset.Locate("h", h));
        dataset.Edit();
        dataset.SetFieldText(column, text);
        dataset.Post();
    }

    // The working file as a run leaves it, closed.
    std::string ClosedBytes()
    {
        // Must be called before Reset, which puts the blank over this file; the bytes are what the
        // archived copy is later compared with.
        connections.Close(db);
        return test::ReadBytes(db);
    }

    void Reset(int keepRuns = 1000)
    {
        // Built anew for each reset, so nothing passes from one archive object to the next except
        // the files in the runs folder.
        RunArchive archive(runs, keepRuns, test::Password, clock, log);
        ResetDatabase(dataset, connections, db, blank, 11.2, log, &archive);
    }

    std::vector<std::string> RunNames() const
    {
        // Names stay in the order ListArchivedRuns returns them; the tests compare whole vectors,
        // so they also pin that order as oldest first.
        std::vector<std::string> names;
        for (const auto& run : ListArchivedRuns(runs))
            names.push_back(run.file.filename().string());
        return names;
    }

    // Declared first because the paths below are built from it, and so destroyed last, after the
    // dataset and the connections that use files in it.
    test::TempFolder folder;
    std::filesystem::path db = folder / MeasurementDb;
    std::filesystem::path blank = folder / BlankDb;
    std::filesystem::path runs = folder / RunsFolder;
    DatabaseConnections connections{test::Password};
    ResultsDataset dataset{connections};
    SetClock clock;
    MemoryLog log;
};

TEST_F(RunArchiveTest, EachResetKeepsTheReplacedRunAsItWasStored)
{
    Post(1, "a", "100");
    Post(1, "b", "111.24");
    Post(1, "c", "-7999.5");
    Post(8, "b", "0");
    const std::string firstRun = ClosedBytes();
    Reset();

    // Moves the time from 09:03:01 to 09:03:40, so the second run gets a name of its own without a
    // number suffix.
    clock.now.second = 40;
    Post(2, "a", "5");
    Post(2, "c", "50");
    const std::string secondRun = ClosedBytes();
    Reset();

    EXPECT_TRUE(test::SameBytes(test::ReadBytes(db), test::ReadBytes(blank)));
    ASSERT_EQ(RunNames(), (std::vector<std::string>{"2024-05-07_090301.mdb", "2024-05-07_090340.mdb"}));
    const auto first = runs / "2024-05-07_090301.mdb";
    const auto second = runs / "2024-05-07_090340.mdb";
    EXPECT_TRUE(test::SameBytes(test::ReadBytes(first), firstRun));
    EXPECT_TRUE(test::SameBytes(test::ReadBytes(second), secondRun));
    EXPECT_EQ(test::StoredReadings(first, 1), (std::array<Value, 3>{100.0, 111.24, -7999.5}));
    // Component 2 never got a b, and the archive must keep that as an empty value, not as 0.
    EXPECT_EQ(test::StoredReadings(second, 2), (std::array<Value, 3>{5.0, Value{}, 50.0}));
    // Just one row with readings shows that the second run started from the blank: components 1
    // and 8 of the first run have not leaked into it.
    EXPECT_EQ(test::StoredCount(second, "a IS NOT NULL OR b IS NOT NULL OR c IS NOT NULL"), 1);
    EXPECT_TRUE(log.Contains("run archive", "2024-05-07_090340.mdb"));
    for (const auto& entry : log.Entries())
        EXPECT_EQ(entry.level, LogLevel::Info) << entry.message;

    // Complete and closed: nothing beside them, private, and only the key opens them.
    for (const auto& run : {first, second}) {
        for (const char* suffix : SidecarSuffixes)
            EXPECT_FALSE(std::filesystem::exists(run.string() + suffix)) << run << suffix;
#ifndef _WIN32  // Windows keeps no such modes; the folder's access lists apply
        // The mask drops everything but the permission bits, then asks for exactly read and write
        // for the owner.
        EXPECT_EQ(std::filesystem::status(run).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
        EXPECT_NO_THROW(Database::Open(run, test::Password, Access::ReadOnly));
        EXPECT_THROW(Database::Open(run, "not-the-key", Access::ReadOnly), DatabaseError);
    }
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(runs).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif

    // The results window goes on with the blank file.
    ASSERT_TRUE(dataset.IsOpen());
    // Reset leaves the dataset open and usable, so no test code reopens it here.
    ASSERT_TRUE(dataset.Locate("h", 1));
    EXPECT_TRUE(IsNull(dataset.FieldValue("a")));
}

TEST_F(RunArchiveTest, NothingIsKeptWithoutReadingsOrWithKeepRunsZero)
{
    // Both cases run on one fixture: the first reset leaves the blank in place, so the second case
    // starts without old readings.
    struct Case {
        const char* what;
        bool reading;
        int keepRuns;
    };
    for (const Case& c : {Case{"no reading at all", false, 1000}, Case{"archiving off", true, 0}}) {
        SCOPED_TRACE(c.what);
        if (c.reading) Post(3, "c", "12");
        Reset(c.keepRuns);
        EXPECT_TRUE(RunNames().empty());
        EXPECT_TRUE(test::SameBytes(test::ReadBytes(db), test::ReadBytes(blank)));
    }
    // Keeping nothing is normal in both cases, so not even an Info entry is expected.
    EXPECT_TRUE(log.Entries().empty());
}

// The clock is not moved, so all three runs want the same name. The first gets it plain, the later
// ones get _2 and _3, and none overwrites another.
TEST_F(RunArchiveTest, ResetsWithinOneSecondKeepEveryRun)
{
    std::vector<std::string> stored;
    for (const char* reading : {"1", "2", "3"}) {
        Post(4, "a", reading);
        stored.push_back(ClosedBytes());
        Reset();
    }
    const std::vector<std::string> names{"2024-05-07_090301.mdb", "2024-05-07_090301_2.mdb", "2024-05-07_090301_3.mdb"};
    ASSERT_EQ(RunNames(), names);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(test::SameBytes(test::ReadBytes(runs / names[i]), stored[i])) << names[i];
}

TEST_F(RunArchiveTest, KeepRunsRemovesTheOldestOnly)
{
    // The folder is made beforehand so that files which are not runs already lie in it when the
    // first run is archived and old ones are removed.
    std::filesystem::create_directory(runs);
    test::WriteText(runs / "notes.txt", "kept by the operator");
    test::WriteText(runs / "2024-05-07_090301.mdb.partial", "left by a crash");
    // With two runs kept, the reset at minute 30 drops the run of minute 10 and the one at minute
    // 40 drops that of minute 20. The reading equals the minute, so 30.0 below proves which run
    // the file holds.
    for (int minute : {10, 20, 30, 40}) {
        clock.now.minute = minute;
        Post(1, "a", std::to_string(minute).c_str());
        Reset(2);
    }
    ASSERT_EQ(RunNames(), (std::vector<std::string>{"2024-05-07_093001.mdb", "2024-05-07_094001.mdb"}));
    EXPECT_EQ(test::StoredReadings(runs / "2024-05-07_093001.mdb", 1)[0], Value{30.0});
    EXPECT_TRUE(std::filesystem::exists(runs / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(runs / "2024-05-07_090301.mdb.partial"));
    EXPECT_TRUE(log.Contains("run archive", "removed the old run"));
}

TEST_F(RunArchiveTest, RunsFolderThatCannotBeUsedIsLoggedAndTheResetHappens)
{
    // A plain file under the folder's name keeps the archive from creating or filling the folder.
    test::WriteText(runs, "a file where the folder should be");
    Post(2, "b", "77");
    Reset();
    EXPECT_TRUE(log.Contains("run archive", "not kept"));
    EXPECT_TRUE(test::SameBytes(test::ReadBytes(db), test::ReadBytes(blank)));
    EXPECT_EQ(test::ReadBytes(runs), "a file where the folder should be");
    ASSERT_TRUE(dataset.IsOpen());
    EXPECT_EQ(dataset.Connection(), db);
}

TEST_F(RunArchiveTest, ResetThatFailsTakesBackTheRun)
{
    // A sidecar that cannot be removed stops the blank from being put in place.
    Post(6, "a", "61");
    // A directory with something in it cannot be deleted by a plain remove; the file inside
    // matters, since an empty directory could be.
    std::filesystem::create_directory(db.string() + ShmSuffix);
    test::WriteText(db.string() + ShmSuffix + "/blocker", "x");
    EXPECT_THROW(Reset(), DatabaseError);
    EXPECT_TRUE(log.Contains("reset database", "the old readings are kept"));
    // The readings must exist in one place only after the failure: back in the working file, with
    // no copy listed as a finished run.
    EXPECT_TRUE(RunNames().empty());
    EXPECT_EQ(test::StoredReadings(db, 6)[0], Value{61.0});
}

TEST_F(RunArchiveTest, ToolPrintsAKeptRunAndListsThem)
{
    // With a limit of 10, component 1 fails because b - a is 11.24, while the second run's
    // differences of 1 and -1 pass.
    test::WriteText(folder / "abc.ini", "[WORKING]\ne=10\n");
    Post(1, "a", "100");
    Post(1, "b", "111.24");
    Post(1, "c", "100");
    Post(2, "a", "100");
    Reset();
    clock.now.day = 8;
    Post(3, "a", "100");
    Post(3, "b", "101");
    Post(3, "c", "99");
    Reset();

    if (!test::HasPosixShell) GTEST_SKIP() << "the rest runs the tools through a POSIX shell";
    const auto kept = runs / "2024-05-07_090301.mdb";
    const auto err = folder / "err.txt";
    // The key and the limit come from the folder above runs/, from anywhere.
    auto r = test::Run("cd / && " + Tool("driftsort-results") + " " + test::ShellQuoted(kept.string()), err);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Cuts the output before the row of component 3, so only the header and the first two rows are
    // compared.
    EXPECT_EQ(r.out.substr(0, r.out.find("\r\n3,")),
              "h,a,b,c,cz1,cz2,jy\r\n"
              "1,100,111.24,100,11.2,0.0," +
                  std::string(FailVerdict) + "\r\n2,100,,,,,");

    // Component 2 has only a, yet counts as measured, which gives 2 measured and 1 failing for the
    // first run.
    r = test::Run("cd " + test::ShellQuoted(folder.Path().string()) + " && " + Tool("driftsort-results") + " --runs",
                  err);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "file,time,measured,failing\r\n"
              "runs/2024-05-07_090301.mdb,2024-05-07 09:03:01,2,1\r\n"
              "runs/2024-05-08_090301.mdb,2024-05-08 09:03:01,1,0\r\n");

    // The limit of 20 overrides the 10 from abc.ini, so 11.24 now passes and failing drops from 1
    // to 0.
    r = test::Run(
        Tool("driftsort-results") + " --runs --format json --limit 20 " + test::ShellQuoted(folder.Path().string()),
        err);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "[\n {\"file\":\"runs/2024-05-07_090301.mdb\",\"time\":\"2024-05-07 09:03:01\",\"measured\":2,"
              "\"failing\":0},\n {\"file\":\"runs/2024-05-08_090301.mdb\",\"time\":\"2024-05-08 09:03:01\","
              "\"measured\":1,\"failing\":0}\n]\n");

    // Another key: the run is named and counted as unread, and the exit says so.
    std::filesystem::create_directory(folder / "other");
    // This folder differs from the run's own in its password, so the failure shows that
    // --installation decides where the key comes from.
    test::WriteText(folder / "other" / "installation.ini", "[database]\nDataPassword=wrong\n");
    r = test::Run(Tool("driftsort-results") + " --installation " + test::ShellQuoted((folder / "other").string()) +
                      " " + test::ShellQuoted(kept.string()),
                  err);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("key"), std::string::npos) << r.err;
}

TEST_F(RunArchiveTest, KeepRunsSetting)
{
    struct Case {
        const char* line;
        int keepRuns;
        bool warned;
    };
    // Zero is a valid value that turns archiving off; a negative number or a word falls back to
    // the default of 1000 and adds a warning.
    for (const Case& c : {Case{"", 1000, false}, Case{"KeepRuns=2\n", 2, false}, Case{"KeepRuns=0\n", 0, false},
                          Case{"KeepRuns=-1\n", 1000, true}, Case{"KeepRuns=many\n", 1000, true}}) {
        SCOPED_TRACE(c.line);
        test::WriteText(folder / "installation.ini",
                        std::string("[database]\nDataPassword=") + test::Password + "\n" + c.line);
        const auto settings = LoadInstallationSettings(folder.Path());
        EXPECT_EQ(settings.keepRuns, c.keepRuns);
        bool warned = false;
        // Looks for a warning that names KeepRuns, so that warnings about other settings do not
        // count.
        for (const auto& w : settings.warnings)
            warned = warned || w.find("KeepRuns") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
    }
}

}  // namespace
}  // namespace driftsort
