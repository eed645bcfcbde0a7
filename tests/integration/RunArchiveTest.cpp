/*
 * Resets a real working database and checks that the readings it replaces end up in a complete
 * file of their own, or stay where they were. A typical test posts readings, takes the closed
 * file's bytes, resets, then compares those bytes with the kept run and the working file with the
 * blank. A run normally goes to runs/, goes beside the working database when runs/ cannot take it,
 * and makes the reset throw when neither place can. The clock moves only when a test moves it, so
 * expected file names are written out literally.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>
#include <vector>

#include "FixedClock.h"
#include "ResultsStation.h"
#include "StoreTestSupport.h"
#include "common/Clock.h"
#include "common/InstallationSettings.h"
#include "common/Log.h"
#include "common/PathText.h"
#include "common/Verdicts.h"
#include "store/DatabaseConnections.h"
#include "store/DatabaseFiles.h"
#include "store/FileReplacement.h"
#include "store/QueryTexts.h"
#include "store/ResetDatabase.h"
#include "store/ResultsDataset.h"
#include "store/RunArchive.h"

namespace driftsort {
namespace {

// A run as another user finds the tools where it was given them.
std::string Tool(const char* name)
{
    // An unset variable and an empty one both fall back to the built-in directory. The null test
    // has to come first, since dereferencing or building a string from null is undefined.
    const char* given = std::getenv("DRIFTSORT_TEST_TOOLS_DIR");
    // Quoting comes after the name is joined on, so a directory with spaces still reaches the
    // shell as one word.
    return test::ShellQuoted(std::string(given && *given ? given : DRIFTSORT_TOOLS_DIR) + "/" + name);
}

// The station is a base class rather than a member, so its folder, files, connections and log
// exist before the members below, which are built from them, and are destroyed after them.
class RunArchiveTest : public ::testing::Test, protected test::ResultsStation {
protected:
    RunArchiveTest() : ResultsStation(8) {}
    void SetUp() override { dataset.Open(); }

    // The working file as a run leaves it, closed.
    std::string ClosedBytes()
    {
        // While a connection is open, committed data may still sit in a sidecar file, so the bytes
        // are only worth comparing after the close.
        connections.Close(db);
        return test::FileText(db);
    }

    // The default of 1000 is far above the number of runs a test makes, so nothing is pruned
    // unless a test passes a smaller number. Each call builds a new archive; a test that needs one
    // archive across several resets makes its own.
    void Reset(int keepRuns = 1000)
    {
        RunArchive archive(runs, keepRuns, test::Password, params, clock, log);
        // The limit given to the reset stays 11.2 even when a test changes params. The kept
        // parameters come from params instead: with DiffLimit 7.25 there, the .ini says 7.25.
        ResetDatabase(dataset, connections, db, blank, 11.2, log, &archive);
    }

    // The run kept beside the working database at the clock's time.
    std::filesystem::path Beside(const char* sequence = "") const
    {
        // Holds only while the clock stands at its initial 09:03:01. A sequence of "_2" gives
        // DData-2024-05-07_090301_2.mdb, the name for a second run kept in the same second.
        return folder / ("DData-2024-05-07_090301" + std::string(sequence) + ".mdb");
    }

    // The closed working file with one reading, then a reset that runs/ cannot take.
    void ResetKeptBeside(const char* why)
    {
        SCOPED_TRACE(why);
        Post(2, "b", "77");
        // Taken before the reset, because afterwards the working file holds the blank's bytes and
        // the original exists only as the kept run.
        const std::string stored = ClosedBytes();
        Reset();
        EXPECT_TRUE(test::SameBytes(test::FileText(db), test::FileText(blank)));
        EXPECT_TRUE(test::SameBytes(test::FileText(Beside()), stored));
        // The readings come back in the order a, b, c, so index 1 is the 77 posted to b.
        EXPECT_EQ(test::StoredReadings(Beside(), 2)[1], Value{77.0});
        EXPECT_EQ(test::FileText(RunParametersFile(Beside())), ParametersText);
        // Both paths must stand in the same Error entry: the folder that could not take the run
        // and the file where it went instead. Two entries naming one each would not pass.
        bool named = false;
        for (const auto& e : log.Entries())
            named = named || (e.level == LogLevel::Error && e.message.find(runs.string()) != std::string::npos &&
                              e.message.find(Beside().string()) != std::string::npos);
        EXPECT_TRUE(named) << "no error naming both places";
        // Exactly one is expected, so a caller must not have kept a run beside the database before
        // calling this.
        EXPECT_EQ(ListBesideRuns(db).size(), 1u);
        // A failed ASSERT here leaves only this helper; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(dataset.IsOpen());
        EXPECT_EQ(dataset.Connection(), db);
    }

    // --runs of the installation, as the tool prints it.
    std::string ListedRuns()
    {
        // The error output goes to a file in the station's folder, so a failing exit code can be
        // reported with the tool's own message.
        const auto r = test::Run(Tool("driftsort-results") + " --runs " + test::ShellQuoted(folder.Path().string()),
                                 folder / "err.txt");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    // This is the text for the initial value of params and must change together with it. The order
    // differs: params starts with the three temperatures, the file with MaxComponent and
    // DiffLimit.
    static constexpr const char* ParametersText =
        "[run]\nMaxComponent=768\nDiffLimit=11.2\nRoomTemp=25\nLowTemp=-45\nHighTemp=85\n";

    // Keeps the order in which the runs are listed. Tests compare whole vectors, so they check the
    // sorting as well as the names.
    std::vector<std::string> RunNames() const
    {
        std::vector<std::string> names;
        for (const auto& run : ListArchivedRuns(runs))
            names.push_back(run.file.filename().string());
        return names;
    }

    // Only the path is set here. The folder is not created, so a test can let the reset make it or
    // put something else in its place first.
    std::filesystem::path runs = folder / RunsFolder;
    test::FixedClock clock{{2024, 5, 7, 9, 3, 1}};
    WorkingParameters params{25, -45, 85, 768, 11.2};
};

// Two runs with different times, readings and parameters, so that a mix-up between their files, or
// a run kept with the other's parameters, shows.
TEST_F(RunArchiveTest, EachResetKeepsTheReplacedRunAsItWasStored)
{
    Post(1, "a", "100");
    Post(1, "b", "111.24");
    Post(1, "c", "-7999.5");
    Post(8, "b", "0");
    const std::string firstRun = ClosedBytes();
    Reset();

    // Moving the clock from second 1 to 40 makes the second name end in 090340 instead of getting
    // a sequence number.
    clock.now.second = 40;
    params = WorkingParameters{20.5, -40, 125, 512, 7.25};
    // Reading b is left out on purpose: it must come back as null, not as zero and not as the
    // 111.24 of the first run.
    Post(2, "a", "5");
    Post(2, "c", "50");
    const std::string secondRun = ClosedBytes();
    Reset();

    EXPECT_TRUE(test::SameBytes(test::FileText(db), test::FileText(blank)));
    ASSERT_EQ(RunNames(), (std::vector<std::string>{"2024-05-07_090301.mdb", "2024-05-07_090340.mdb"}));
    const auto first = runs / "2024-05-07_090301.mdb";
    const auto second = runs / "2024-05-07_090340.mdb";
    EXPECT_TRUE(test::SameBytes(test::FileText(first), firstRun));
    EXPECT_TRUE(test::SameBytes(test::FileText(second), secondRun));
    EXPECT_EQ(test::StoredReadings(first, 1), (std::array<Value, 3>{100.0, 111.24, -7999.5}));
    EXPECT_EQ(test::StoredReadings(second, 2), (std::array<Value, 3>{5.0, Value{}, 50.0}));
    // One row with readings means that only h 2 was filled, so nothing of the first run was
    // carried over the reset into the second.
    EXPECT_EQ(test::StoredCount(second, "a IS NOT NULL OR b IS NOT NULL OR c IS NOT NULL"), 1);
    // The parameters as they stood at each reset, beside each run.
    EXPECT_EQ(test::FileText(runs / "2024-05-07_090301.ini"), ParametersText);
    EXPECT_EQ(test::FileText(runs / "2024-05-07_090340.ini"),
              "[run]\nMaxComponent=512\nDiffLimit=7.25\nRoomTemp=20.5\nLowTemp=-40\nHighTemp=125\n");
    // The reader is given the database's path and finds the .ini beside it by itself. Reading back
    // the second run shows its own 512, not the 768 of the first.
    std::string problem;
    const auto read = ReadRunParameters(second, problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->MaxComponent, 512);
    EXPECT_EQ(read->HighTemp, 125.0);
    EXPECT_TRUE(log.Contains("run archive", "2024-05-07_090340.mdb"));
    // A run that goes to runs/ as intended is routine, so no warning or error may appear.
    for (const auto& entry : log.Entries())
        EXPECT_EQ(entry.level, LogLevel::Info) << entry.message;

    // Complete and closed: nothing beside them, private, and only the key opens them.
    for (const auto& run : {first, second}) {
        for (const char* suffix : SidecarSuffixes)
            EXPECT_FALSE(std::filesystem::exists(run.string() + suffix)) << run << suffix;
#ifndef _WIN32  // Windows keeps no such modes; the folder's access lists apply
        // The mask leaves just the nine permission bits, so the comparison is with mode 0600
        // exactly and other mode bits do not matter.
        EXPECT_EQ(std::filesystem::status(run).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(std::filesystem::status(RunParametersFile(run)).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
        // Opening with the right key would also succeed on a check that ignored keys, so the wrong
        // key has to be refused as well.
        EXPECT_NO_THROW(Database::Open(run, test::Password, Access::ReadOnly));
        EXPECT_THROW(Database::Open(run, "not-the-key", Access::ReadOnly), DatabaseError);
    }
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(runs).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif

    // The results window goes on with the blank file.
    ASSERT_TRUE(dataset.IsOpen());
    // The first run stored 100 here, so a null shows that the dataset reads the blank file and not
    // an old connection. The row itself must still exist.
    ASSERT_TRUE(dataset.Locate("h", 1));
    EXPECT_TRUE(IsNull(dataset.FieldValue("a")));
}

// The case order matters: the first case needs a database without readings, and the second posts
// one. With keepRuns 0 the reading 12 is discarded by the reset, without a kept copy and without a
// log entry.
TEST_F(RunArchiveTest, NothingIsKeptWithoutReadingsOrWithKeepRunsZero)
{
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
        EXPECT_TRUE(ListBesideRuns(db).empty());
        EXPECT_TRUE(test::SameBytes(test::FileText(db), test::FileText(blank)));
    }
    EXPECT_TRUE(log.Entries().empty());
}

// The clock stands still, so three resets compete for the name 090301. The later ones must take _2
// and _3 rather than overwrite an earlier run.
TEST_F(RunArchiveTest, ResetsWithinOneSecondKeepEveryRun)
{
    std::vector<std::string> stored;
    // Different readings give each file different bytes, so the comparison by index also catches
    // runs stored under each other's names.
    for (const char* reading : {"1", "2", "3"}) {
        Post(4, "a", reading);
        stored.push_back(ClosedBytes());
        Reset();
    }
    const std::vector<std::string> names{"2024-05-07_090301.mdb", "2024-05-07_090301_2.mdb", "2024-05-07_090301_3.mdb"};
    ASSERT_EQ(RunNames(), names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(test::SameBytes(test::FileText(runs / names[i]), stored[i])) << names[i];
        EXPECT_TRUE(std::filesystem::exists(RunParametersFile(runs / names[i]))) << names[i];
    }
}

// With a limit of 2, runs at minutes 10, 20, 30 and 40 leave 093001 and 094001. The operator's
// text file is neither counted nor removed.
TEST_F(RunArchiveTest, KeepRunsRemovesTheOldestOnly)
{
    std::filesystem::create_directory(runs);
    test::WriteText(runs / "notes.txt", "kept by the operator");
    for (int minute : {10, 20, 30, 40}) {
        clock.now.minute = minute;
        Post(1, "a", std::to_string(minute).c_str());
        Reset(2);
    }
    ASSERT_EQ(RunNames(), (std::vector<std::string>{"2024-05-07_093001.mdb", "2024-05-07_094001.mdb"}));
    EXPECT_EQ(test::StoredReadings(runs / "2024-05-07_093001.mdb", 1)[0], Value{30.0});
    EXPECT_TRUE(std::filesystem::exists(runs / "notes.txt"));
    // A run's parameters go with it.
    EXPECT_FALSE(std::filesystem::exists(runs / "2024-05-07_091001.ini"));
    EXPECT_FALSE(std::filesystem::exists(runs / "2024-05-07_092001.ini"));
    EXPECT_TRUE(std::filesystem::exists(runs / "2024-05-07_093001.ini"));
    EXPECT_TRUE(log.Contains("run archive", "removed the old run"));
}

// With a limit of 2, four runs remain: the two of the present and the two named 2031. Future names
// are therefore neither pruned nor counted. If they were counted, they would fill the limit and
// the run just kept would be the oldest one to remove.
TEST_F(RunArchiveTest, RunsNamedInTheFutureDoNotPushOutTheNewRun)
{
    // A clock that was set ahead, then corrected, named two runs.
    std::filesystem::create_directory(runs);
    for (const char* name : {"2031-01-01_080000.mdb", "2031-01-02_080000.mdb", "2024-05-01_120000.mdb"})
        std::filesystem::copy_file(blank, runs / name);
    // One archive serves both resets, unlike Reset(), because the test is about not repeating a
    // warning from one reset to the next. Two runs warned of at both resets would give 4.
    RunArchive archive(runs, 2, test::Password, params, clock, log);
    for (int second : {1, 2}) {
        clock.now.second = second;
        Post(5, "a", std::to_string(second).c_str());
        ResetDatabase(dataset, connections, db, blank, 11.2, log, &archive);
    }
    EXPECT_EQ(RunNames(), (std::vector<std::string>{"2024-05-07_090301.mdb", "2024-05-07_090302.mdb",
                                                    "2031-01-01_080000.mdb", "2031-01-02_080000.mdb"}));
    EXPECT_EQ(test::StoredReadings(runs / "2024-05-07_090302.mdb", 5)[0], Value{2.0});
    int warnings = 0;
    for (const auto& e : log.Entries())
        if (e.level == LogLevel::Warning && e.message.find("named later than the present time") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 2) << "one warning for each run named in the future, not one per reset";
    EXPECT_TRUE(log.Contains("run archive", "2031-01-02_080000.mdb"));
}

// A regular file in place of the folder blocks runs/ for any user, root included, so this way of
// failing needs no special permissions and also works on Windows.
TEST_F(RunArchiveTest, RunsAsAFileKeepsTheRunBesideTheDatabase)
{
    test::WriteText(runs, "a file where the folder should be");
    ResetKeptBeside("runs is a regular file");
    // Whatever stands in the way belongs to the operator and must survive the reset unchanged.
    EXPECT_EQ(test::FileText(runs), "a file where the folder should be");

    // Another reset in the same second: the next name.
    Post(3, "c", "33");
    Reset();
    EXPECT_EQ(test::StoredReadings(Beside("_2"), 3)[2], Value{33.0});

    // Skipping returns from the test at this point; the checks above have already been made and
    // still count.
    if (!test::HasPosixShell()) GTEST_SKIP() << "the rest runs the tools through a POSIX shell";
    auto r = test::Run(Tool("driftsort-results") + " " + test::ShellQuoted(Beside().string()), folder / "err.txt");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The leading line break ties the match to the start of a row, so h 12 could not pass for h 2.
    // The row reads h 2, no a, b 77, no c.
    EXPECT_NE(r.out.find("\r\n2,,77,,"), std::string::npos) << r.out;
    EXPECT_EQ(ListedRuns(),
              "file,time,measured,failing,MaxComponent,DiffLimit,RoomTemp,LowTemp,HighTemp\r\n"
              "DData-2024-05-07_090301.mdb,2024-05-07 09:03:01,1,0,768,11.2,25,-45,85\r\n"
              "DData-2024-05-07_090301_2.mdb,2024-05-07 09:03:01,1,0,768,11.2,25,-45,85\r\n");
}

#ifndef _WIN32
// Adds nothing to the fixture, but gives the test a suite name of its own by which it can be
// selected for a run as another user.
class RunArchiveAsUserTest : public RunArchiveTest {};

TEST_F(RunArchiveAsUserTest, ReadOnlyRunsKeepsTheRunBesideOrKeepsTheReadings)
{
    if (geteuid() == 0) GTEST_SKIP() << "root bypasses file modes; ./x test runs this again as nobody";
    std::filesystem::create_directory(runs);
    // Read and execute without write: the folder can still be listed, but no file can be created
    // in it.
    std::filesystem::permissions(runs, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    ResetKeptBeside("runs is read-only");
    ASSERT_EQ(ListedRuns(),
              "file,time,measured,failing,MaxComponent,DiffLimit,RoomTemp,LowTemp,HighTemp\r\n"
              "DData-2024-05-07_090301.mdb,2024-05-07 09:03:01,1,0,768,11.2,25,-45,85\r\n");

    // The installation's folder read-only too (its blank copy already
    // there): the run can be kept nowhere, so the readings stay.
    clock.now.second = 9;
    Post(6, "a", "66");
    // Done while the folder can still be written, as closing a database may have to remove its
    // sidecar files.
    connections.Close(db);
    // With this file in place, making the blank copy is not the step that fails, and the reset
    // gets as far as keeping the run.
    test::WriteText(ReplacementFor(db), "");
    std::filesystem::permissions(folder.Path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // EXPECT rather than ASSERT, so that the permissions below are restored even when nothing is
    // thrown. Otherwise the folder would stay read-only for what follows.
    EXPECT_THROW(Reset(), DatabaseError);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(runs, std::filesystem::perms::owner_all);
    EXPECT_EQ(test::StoredReadings(db, 6)[0], Value{66.0});
    EXPECT_TRUE(log.Contains("run archive", "can be kept neither"));
    EXPECT_TRUE(log.Contains("reset database", "the old readings are kept"));
    // A failed reset must also leave the window usable: the dataset is open again and shows the
    // old reading.
    ASSERT_TRUE(dataset.IsOpen());
    ASSERT_TRUE(dataset.Locate("h", 6));
    EXPECT_EQ(dataset.FieldValue("a"), Value{66.0});
}

// A file system of 64 KiB mounted on runs/, filled up.
class FullFileSystem {
public:
    // The word "mounted" is printed between the mount and the filling because the exit code cannot
    // tell them apart: dd writes 4 KiB blocks until space runs out and so ends with an error even
    // when it succeeded in filling. Its messages are dropped, which leaves only those of mount for
    // the reason.
    explicit FullFileSystem(const std::filesystem::path& at) : at_(at)
    {
        std::filesystem::create_directory(at);
        const auto r =
            test::Run("mount -t tmpfs -o size=64k,mode=0700 driftsort-test " + test::ShellQuoted(at.string()) +
                          " && echo mounted && dd if=/dev/zero of=" + test::ShellQuoted((at / "filler").string()) +
                          " bs=4k 2>/dev/null",
                      at.parent_path() / "mount-err.txt");
        mounted_ = r.out.find("mounted") != std::string::npos;
        if (!mounted_) why_ = r.err;
    }
    // The lazy unmount detaches the folder even if a file on it is still open. It also runs when
    // the mount failed; the result is ignored.
    ~FullFileSystem() { test::Run("umount -l " + test::ShellQuoted(at_.string()), at_.parent_path() / "umount.txt"); }
    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string why_;
};

TEST_F(RunArchiveTest, FullFileSystemOnRunsKeepsTheRunBesideTheDatabase)
{
    // Being local, this is destroyed before the fixture, so the unmount comes while the station's
    // folder still exists.
    FullFileSystem full(runs);
    if (!full.Mounted()) GTEST_SKIP() << "cannot mount a small file system here (needs root): " << full.Why();
    ResetKeptBeside("runs is a full file system");
    // A separate file system cannot be reached by a rename or a hard link, so the run has to be
    // copied, and it is the copy that meets the full disk.
    EXPECT_TRUE(log.Contains("run archive", "copying instead"));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(runs))
        left.push_back(entry.path().filename().string());
    // The failed copy must take its own partial file away again; only the filler may remain.
    EXPECT_EQ(left, std::vector<std::string>{"filler"});
    EXPECT_NE(ListedRuns().find("\r\nDData-2024-05-07_090301.mdb,2024-05-07 09:03:01,1,0,768,"), std::string::npos);
}
#endif

TEST_F(RunArchiveTest, ResetThatFailsTakesBackTheRun)
{
    // A sidecar that cannot be removed stops the blank from being put in place.
    Post(6, "a", "61");
    // A directory that is not empty cannot be removed as a file, and this holds for root too.
    std::filesystem::create_directory(db.string() + ShmSuffix);
    test::WriteText(db.string() + ShmSuffix + "/blocker", "x");
    EXPECT_THROW(Reset(), DatabaseError);
    EXPECT_TRUE(log.Contains("reset database", "the old readings are kept"));
    // If the run stayed here while its readings also stayed in the working file, the next
    // successful reset would keep the same readings twice.
    EXPECT_TRUE(RunNames().empty());
    EXPECT_FALSE(std::filesystem::exists(runs / "2024-05-07_090301.ini"));
    EXPECT_EQ(test::StoredReadings(db, 6)[0], Value{61.0});
}

TEST_F(RunArchiveTest, LeftoversOfAKeepingCutShortGoAtStartAndAtTheNextReset)
{
    std::filesystem::create_directory(runs);
    // A real run, so that the .ini of the same name below has its database. An .ini without one,
    // like 070003, counts as a leftover.
    std::filesystem::copy_file(blank, runs / "2024-05-07_080000.mdb");
    const std::vector<std::string> leftovers{"2024-05-07_070000.mdb.partial", "2024-05-07_070000.mdb.partial-journal",
                                             "2024-05-07_070001_2.mdb.partial", "2024-05-07_070002.ini.partial",
                                             "2024-05-07_070003.ini"};
    const std::vector<std::string> besideLeftovers{"DData-2024-05-07_070004.ini.partial",
                                                   "DData-2024-05-07_070005.ini"};
    // Names the program never writes, a run with its parameters, and things that are not files.
    const std::vector<std::string> others{"notes.txt", "x.mdb.partial", "2024-05-07_080000.mdb",
                                          "2024-05-07_080000.ini", "2024-05-07.mdb.partial"};
    // The links planted below point here. Its text is compared afterwards to show that the
    // clean-up did not reach through a link.
    const auto outside = folder / "outside.mdb";
    test::WriteText(outside, "not ours");
    auto plant = [&] {
        for (const auto& name : leftovers)
            test::WriteText(runs / name, "left");
        for (const auto& name : besideLeftovers)
            test::WriteText(folder / name, "left");
        // Planting happens twice. Writing only what is absent keeps the real run of 080000 from
        // being overwritten with plain text.
        for (const auto& name : others)
            if (!std::filesystem::exists(runs / name)) test::WriteText(runs / name, "other");
        // The second planting finds the directory and the links already there; the error code
        // keeps that from throwing.
        std::error_code ec;
        std::filesystem::create_directory(runs / "2024-05-07_070006.mdb.partial", ec);
#ifndef _WIN32
        std::filesystem::create_symlink(outside, runs / "2024-05-07_070007.mdb.partial", ec);
        std::filesystem::create_symlink(outside, runs / "2024-05-07_070008.ini", ec);
#endif
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& name : leftovers)
            EXPECT_FALSE(std::filesystem::exists(runs / name)) << name;
        for (const auto& name : besideLeftovers)
            EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
        for (const auto& name : others)
            EXPECT_TRUE(std::filesystem::exists(runs / name)) << name;
        EXPECT_TRUE(std::filesystem::is_directory(runs / "2024-05-07_070006.mdb.partial"));
#ifndef _WIN32
        EXPECT_TRUE(std::filesystem::is_symlink(runs / "2024-05-07_070007.mdb.partial"));
        EXPECT_TRUE(std::filesystem::is_symlink(runs / "2024-05-07_070008.ini"));
#endif
        EXPECT_EQ(test::FileText(outside), "not ours");
    };

    plant();
    // Called directly, without a reset. The database path tells it where to look for leftovers
    // beside the working file, whose names start with DData-.
    RunArchive(runs, 1000, test::Password, params, clock, log).RemoveLeftovers(db);
    check("at start");
    EXPECT_TRUE(log.Contains("run archive", "2024-05-07_070000.mdb.partial, left by a keeping cut short"));

    plant();
    Post(1, "c", "1");
    // No separate clean-up call this time: the reset has to remove the leftovers itself and still
    // keep its own run.
    Reset();
    check("at the next reset");
    EXPECT_EQ(test::StoredReadings(runs / "2024-05-07_090301.mdb", 1)[2], Value{1.0});
}

TEST_F(RunArchiveTest, AKillInTheCopyLeavesNoPartialFileAfterARestart)
{
    // The helper is another process working on the same database, so this one first lets go of the
    // file.
    dataset.Close();
    connections.Close(db);
    bool killed = false;
    test::RunUntilDoneThenKill(test::HelperProgram("archive_copy_helper"), {Utf8FromPath(folder.Path())}, killed);
    // If the helper ended by itself, nothing was interrupted and the checks below would prove
    // nothing.
    ASSERT_TRUE(killed) << "the helper ended by itself";
    std::vector<std::string> partial;
    for (const auto& entry : std::filesystem::directory_iterator(runs))
        partial.push_back(entry.path().filename().string());
    // A single partial file shows that the kill came during the copy, before the run received its
    // final name.
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_NE(partial[0].find(".mdb.partial"), std::string::npos) << partial[0];

    // The restart removes it; the readings are still the working ones, and the next reset keeps them.
    RunArchive(runs, 1000, test::Password, params, clock, log).RemoveLeftovers(db);
    EXPECT_TRUE(std::filesystem::is_empty(runs));
    dataset.Open();
    Reset();
    EXPECT_EQ(RunNames(), std::vector<std::string>{"2024-05-07_090301.mdb"});
    // This test posts nothing, so the 4321 must have been in the working file when the helper was
    // killed, and it survived both the kill and the clean-up.
    EXPECT_EQ(test::StoredReadings(runs / "2024-05-07_090301.mdb", 2)[0], Value{4321.0});
    for (const auto& entry : std::filesystem::directory_iterator(runs))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

TEST_F(RunArchiveTest, ToolPrintsAKeptRunAndListsThem)
{
    // The limit of 10 lies below the 11.2 kept with the run. Component 1 differs by 111.24 - 100 =
    // 11.24, printed as 11.2, and fails against 10. The DiffLimit column still shows the run's own
    // 11.2.
    test::WriteText(folder / "abc.ini", "[WORKING]\ne=10\n");
    Post(1, "a", "100");
    Post(1, "b", "111.24");
    Post(1, "c", "100");
    // With reading a alone there are no differences and no verdict. Such a component counts as
    // measured but not as failing, hence 2 measured and 1 failing.
    Post(2, "a", "100");
    Reset();
    clock.now.day = 8;
    Post(3, "a", "100");
    Post(3, "b", "101");
    Post(3, "c", "99");
    Reset();
    // A run kept before parameters were kept with runs.
    std::filesystem::remove(runs / "2024-05-08_090301.ini");

    if (!test::HasPosixShell()) GTEST_SKIP() << "the rest runs the tools through a POSIX shell";
    const auto kept = runs / "2024-05-07_090301.mdb";
    const auto err = folder / "err.txt";
    // The key and the limit come from the folder above runs/, from anywhere.
    auto r = test::Run("cd / && " + Tool("driftsort-results") + " " + test::ShellQuoted(kept.string()), err);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Cutting before row 3 leaves the heading and the two components that have readings.
    EXPECT_EQ(r.out.substr(0, r.out.find("\r\n3,")),
              "h,a,b,c,cz1,cz2,jy\r\n"
              "1,100,111.24,100,11.2,0.0," +
                  std::string(FailVerdict) + "\r\n2,100,,,,,");

    // Without a path, --runs takes the current folder as the installation.
    r = test::Run("cd " + test::ShellQuoted(folder.Path().string()) + " && " + Tool("driftsort-results") + " --runs",
                  err);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "file,time,measured,failing,MaxComponent,DiffLimit,RoomTemp,LowTemp,HighTemp\r\n"
              "runs/2024-05-07_090301.mdb,2024-05-07 09:03:01,2,1,768,11.2,25,-45,85\r\n"
              "runs/2024-05-08_090301.mdb,2024-05-08 09:03:01,1,0,,,,,\r\n");

    // The limit on the command line overrides the 10 from abc.ini: 11.24 is within 20, so failing
    // drops from 1 to 0. Missing parameters are null here, where the CSV leaves them empty.
    r = test::Run(
        Tool("driftsort-results") + " --runs --format json --limit 20 " + test::ShellQuoted(folder.Path().string()),
        err);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "[\n {\"file\":\"runs/2024-05-07_090301.mdb\",\"time\":\"2024-05-07 09:03:01\",\"measured\":2,"
              "\"failing\":0,\"MaxComponent\":768,\"DiffLimit\":11.2,\"RoomTemp\":25,\"LowTemp\":-45,"
              "\"HighTemp\":85},\n {\"file\":\"runs/2024-05-08_090301.mdb\",\"time\":\"2024-05-08 09:03:01\","
              "\"measured\":1,\"failing\":0,\"MaxComponent\":null,\"DiffLimit\":null,\"RoomTemp\":null,"
              "\"LowTemp\":null,\"HighTemp\":null}\n]\n");

    // Parameters that do not read are warned of, and shown empty.
    test::WriteText(runs / "2024-05-08_090301.ini", "[run]\nMaxComponent=lots\n");
    r = test::Run(Tool("driftsort-results") + " --runs " + test::ShellQuoted(folder.Path().string()), err);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("runs/2024-05-08_090301.mdb,2024-05-08 09:03:01,1,0,,,,,\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("MaxComponent"), std::string::npos) << r.err;

    // Another key: the run is named and counted as unread, and the exit says so.
    std::filesystem::create_directory(folder / "other");
    test::WriteText(folder / "other" / "installation.ini", "[database]\nDataPassword=wrong\n");
    // The folder named by --installation takes precedence over the one above runs/, so its wrong
    // key is the one tried on the kept run.
    r = test::Run(Tool("driftsort-results") + " --installation " + test::ShellQuoted((folder / "other").string()) +
                      " " + test::ShellQuoted(kept.string()),
                  err);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("key"), std::string::npos) << r.err;
}

// Zero is a valid value that turns keeping off. A negative number or a word falls back to the
// default of 1000 with a warning, so a typing error does not stop runs from being kept.
TEST_F(RunArchiveTest, KeepRunsSetting)
{
    struct Case {
        const char* line;
        int keepRuns;
        bool warned;
    };
    for (const Case& c : {Case{"", 1000, false}, Case{"KeepRuns=2\n", 2, false}, Case{"KeepRuns=0\n", 0, false},
                          Case{"KeepRuns=-1\n", 1000, true}, Case{"KeepRuns=many\n", 1000, true}}) {
        SCOPED_TRACE(c.line);
        test::WriteText(folder / "installation.ini",
                        std::string("[database]\nDataPassword=") + test::Password + "\n" + c.line);
        const auto settings = LoadInstallationSettings(folder.Path());
        EXPECT_EQ(settings.keepRuns, c.keepRuns);
        bool warned = false;
        // Only warnings that name KeepRuns count, so one about another setting cannot affect the
        // result.
        for (const auto& w : settings.warnings)
            warned = warned || w.find("KeepRuns") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
    }
}

}  // namespace
}  // namespace driftsort
