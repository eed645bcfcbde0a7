// The built tools, run as an installer or a technician would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "common/Verdicts.h"

namespace driftsort {
namespace {

// Runs driftsort-makedb and driftsort-results as child processes and checks their exit codes,
// their output and the files they leave behind. Each command line is built as text: Tool quotes
// the program's path, Folder the test's own folder, and Run passes the line to the shell and reads
// stderr back from a file in that folder. Exit code 1 goes with missing settings or a missing
// database, 2 with a usage message. ResultsToolTest extends the fixture with a database of four
// components for the driftsort-results tests.
std::string Tool(const char* name) { return test::ShellQuoted(std::string(DRIFTSORT_TOOLS_DIR) + "/" + name); }

class StoreToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::HasPosixShell()) GTEST_SKIP() << "the tools are run through a POSIX shell";
    }
    // The shell truncates errFile at each run, so err holds the messages of the last command only.
    test::RunResult Run(const std::string& arguments) { return test::Run(arguments, errFile); }
    std::string Folder() const { return test::ShellQuoted(folder.Path().string()); }

    test::TempFolder folder;
    // Must stay below folder: members are initialised in the order they are declared, and this
    // path is built from it.
    std::filesystem::path errFile = folder / "stderr.txt";
};

TEST_F(StoreToolsTest, MakedbWritesBlankAndWorkingDatabase)
{
    test::WriteText(folder / "installation.ini", std::string("[database]\nDataPassword=") + test::Password + "\n");
    auto r = Run(Tool("driftsort-makedb") + " --components 5 " + Folder());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto blank = folder / BlankDb;
    const auto db = folder / MeasurementDb;
    EXPECT_TRUE(test::SameBytes(test::FileText(db), test::FileText(blank)));
    EXPECT_EQ(test::StoredCount(blank), 5);
    // Together with the total of 5 above, 5 matches here mean that no row has a reading or a
    // number outside 1 to 5.
    EXPECT_EQ(test::StoredCount(blank, "h BETWEEN 1 AND 5 AND a IS NULL AND b IS NULL AND c IS NULL"), 5);

    // A second run renews the blank and keeps the readings.
    test::SetReadings(db, 2, 1, 2, 3);
    // No --components this time: the blank then gets 768 rows, while the working database keeps
    // its 5, which shows that only the blank was written anew.
    r = Run(Tool("driftsort-makedb") + " " + Folder());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::StoredCount(blank), 768);
    EXPECT_EQ(test::StoredCount(db), 5);
    EXPECT_EQ(test::StoredReadings(db, 2), (std::array<Value, 3>{1.0, 2.0, 3.0}));
}

TEST_F(StoreToolsTest, MakedbFailures)
{
    struct Case {
        const char* what;
        std::string installationIni;  // empty: none
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // The two usage cases have no installation.ini either, yet expect 2 and not 1: wrong arguments
    // are reported ahead of a missing password.
    const std::vector<Case> cases = {
        {"no installation.ini", "", Folder(), 1, "DataPassword"},
        {"no password in it", "[database]\nOther=1\n", Folder(), 1, "DataPassword"},
        {"components not a number", "", "--components many " + Folder(), 2, "usage"},
        {"no folder", "", "", 2, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so the settings of the case before must go; remove only
        // returns false when there is no such file.
        std::filesystem::remove(folder / "installation.ini");
        if (!c.installationIni.empty()) test::WriteText(folder / "installation.ini", c.installationIni);
        const auto r = Run(Tool("driftsort-makedb") + " " + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A failed run may leave no blank database, not even an empty file.
        EXPECT_FALSE(std::filesystem::exists(folder / BlankDb));
    }
}

class ResultsToolTest : public StoreToolsTest {
protected:
    void SetUp() override
    {
        StoreToolsTest::SetUp();
        // GTEST_SKIP returns from the base SetUp only, so without this check the set-up would
        // carry on after a skip.
        if (IsSkipped()) return;
        test::MakeInstallation(folder.Path(), 4);
        const auto db = folder / MeasurementDb;
        test::SetReadings(db, 1, 100, 110, 95);
        // A drift of 11.24, shown as 11.2: it lies between the limits 10 and 11.2 that the tests
        // use, so its verdict changes with the limit.
        test::SetReadings(db, 2, 100, 111.24, 100);
        test::SetReadings(db, 3, 100, std::nullopt, 100.5);
    }
};

TEST_F(ResultsToolTest, CsvWithLimitFromAbcIni)
{
    // The limit counts by its size, not its sign: with -10, a drift of exactly 10.0 still passes
    // and 11.2 fails.
    test::WriteText(folder / "abc.ini", "[WORKING]\ne=-10\n");
    // No folder is named, so the tool has to take the current one, which cd sets for this shell
    // alone.
    const auto r = Run("cd " + Folder() + " && " + Tool("driftsort-results"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "h,a,b,c,cz1,cz2,jy\r\n"
              "1,100,110,95,10.0,-5.0," +
                  std::string(PassVerdict) +
                  "\r\n"
                  "2,100,111.24,100,11.2,0.0," +
                  FailVerdict +
                  "\r\n"
                  "3,100,,100.5,,0.5,\r\n"
                  "4,,,,,,\r\n");
}

TEST_F(ResultsToolTest, JsonWithLimitArgument)
{
    const auto r = Run(Tool("driftsort-results") + " --format json --limit -11.2 " + Folder());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Component 2 passes at 11.2 because the rounded drift is judged, not 11.24. Drifts are
    // strings, which keeps the ".0"; a missing number is null, but a missing verdict is an empty
    // string.
    EXPECT_EQ(r.out,
              "[\n"
              " {\"h\":1,\"a\":100,\"b\":110,\"c\":95,\"cz1\":\"10.0\",\"cz2\":\"-5.0\",\"jy\":\"" +
                  std::string(PassVerdict) +
                  "\"},\n"
                  " {\"h\":2,\"a\":100,\"b\":111.24,\"c\":100,\"cz1\":\"11.2\",\"cz2\":\"0.0\",\"jy\":\"" +
                  PassVerdict +
                  "\"},\n"
                  " {\"h\":3,\"a\":100,\"b\":null,\"c\":100.5,\"cz1\":null,\"cz2\":\"0.5\",\"jy\":\"\"},\n"
                  " {\"h\":4,\"a\":null,\"b\":null,\"c\":null,\"cz1\":null,\"cz2\":null,\"jy\":\"\"}\n"
                  "]\n");
}

TEST_F(ResultsToolTest, NoAbcIniMeansLimitZero)
{
    const auto r = Run(Tool("driftsort-results") + " " + Folder());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The line breaks on both sides make this match a whole row. Its drift of 10.0 passes under a
    // limit of 10 but fails under 0.
    EXPECT_NE(r.out.find(std::string("\r\n1,100,110,95,10.0,-5.0,") + FailVerdict + "\r\n"), std::string::npos)
        << r.out;
}

TEST_F(ResultsToolTest, Failures)
{
    struct Case {
        const char* what;
        std::string arguments;
        int exitCode;
        const char* message;
    };
    const auto elsewhere = folder / "empty";
    std::filesystem::create_directory(elsewhere);
    // With a valid password in place the run gets past the settings and fails on the absent
    // database.
    test::WriteText(elsewhere / "installation.ini", std::string("[database]\nDataPassword=") + test::Password + "\n");
    const std::vector<Case> cases = {
        {"no database", test::ShellQuoted(elsewhere.string()), 1, "does not exist"},
        {"limit not a number", "--limit 1,5 " + Folder(), 2, "usage"},
        {"limit missing", "--limit", 2, "usage"},
        {"unknown format", "--format xml " + Folder(), 2, "usage"},
        {"unknown option", "--verbose " + Folder(), 2, "usage"},
        {"two folders", Folder() + " " + Folder(), 2, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = Run(Tool("driftsort-results") + " " + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Asking for results must not create the database that was missing.
    EXPECT_FALSE(std::filesystem::exists(elsewhere / MeasurementDb));
}

}  // namespace
}  // namespace driftsort
