#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <string>
#include <vector>

#include <sqlite3.h>

#include "StoreTestSupport.h"
#include "common/Log.h"
#include "common/PathText.h"
#include "store/DatabaseConnections.h"
#include "store/DatabaseFiles.h"
#include "store/QueryTexts.h"
#include "store/ResetDatabase.h"
#include "store/ResultsDataset.h"

namespace driftsort {
namespace {

// Starts the helper, reads its lines until "done" and kills it at once.
std::vector<std::string> PostThenKill(const std::filesystem::path& folder, const std::string& column,
                                      const std::vector<std::string>& posts)
{
    std::vector<std::string> args = {Utf8FromPath(folder), column};
    args.insert(args.end(), posts.begin(), posts.end());
    bool killed = false;
    auto lines = test::RunUntilDoneThenKill(test::HelperProgram("store_post_helper"), args, killed);
    EXPECT_TRUE(killed) << "the helper ended by itself";
    return lines;
}

std::vector<std::string> Posts(int first, int count)
{
    std::vector<std::string> posts;
    for (int h = first; h < first + count; ++h)
        posts.push_back(std::to_string(h) + "=" + std::to_string(h) + ".25");
    return posts;
}

std::string IntegrityCheck(const std::filesystem::path& db)
{
    auto conn = Database::Open(db, test::Password, Access::ReadWrite);
    Statement s = conn->Prepare("PRAGMA integrity_check");
    s.Step();
    return ValueText(s.Column(0));
}

TEST(PostDurabilityTest, EveryPostedRowSurvivesAKill)
{
    test::TempFolder folder;
    test::MakeInstallation(folder.Path(), 32);
    const auto lines = PostThenKill(folder.Path(), "b", Posts(1, 16));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines.back(), "posted 16");

    const auto db = folder / MeasurementDb;
    EXPECT_EQ(IntegrityCheck(db), "ok");
    for (int h = 1; h <= 16; ++h) {
        SCOPED_TRACE(h);
        EXPECT_EQ(test::StoredReadings(db, h)[1], Value{h + 0.25});
    }
    EXPECT_EQ(test::StoredCount(db, "b IS NOT NULL"), 16);
}

// The writer below is a forked copy of the test, which Windows cannot make.
#ifdef _WIN32
constexpr bool CanFork = false;
#else
constexpr bool CanFork = true;
#endif

// A writer in write-ahead mode (a file of an earlier version of this
// program), killed, leaves committed pages in the log; after a reset they
// must not come back onto the blank copy.
void WriteIntoALogThenDie(const std::filesystem::path& db, int rows)
{
#ifdef _WIN32
    (void)db;
    (void)rows;
    ADD_FAILURE() << "no fork here: the test should have skipped";
#else
    const pid_t pid = fork();
    if (pid == 0) {
        sqlite3* raw = nullptr;
        bool ok = sqlite3_open(db.c_str(), &raw) == SQLITE_OK;
        const std::string sql =
            std::string("PRAGMA key = '") + test::Password +
            "'; PRAGMA journal_mode = WAL; UPDATE xxx SET a = h + 0.5 WHERE h <= " + std::to_string(rows);
        ok = ok && sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        _exit(ok ? 0 : 1);  // without closing: the log stays as a killed writer leaves it
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

TEST(PostDurabilityTest, ResetAfterAKillDoesNotReplayTheOldLog)
{
    if (!CanFork) GTEST_SKIP() << "a writer that dies with its log open is forked";
    test::TempFolder folder;
    test::MakeInstallation(folder.Path(), 32);
    const auto db = folder / MeasurementDb;
    const auto blank = folder / BlankDb;
    WriteIntoALogThenDie(db, 16);
    ASSERT_GT(std::filesystem::file_size(db.string() + WalSuffix), 0u);

    DatabaseConnections connections(test::Password);
    ResultsDataset dataset(connections);
    MemoryLog log;
    ResetDatabase(dataset, connections, db, blank, 11.2, log);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(test::StoredCount(db, "a IS NOT NULL"), 0);
    EXPECT_EQ(test::StoredCount(db), 32);
    EXPECT_EQ(IntegrityCheck(db), "ok");
}

// Write-ahead mode persists in a file: one left by an earlier version, with
// readings still in its log, is switched to the rollback journal when it is
// opened for writing, and from then on the file alone holds every reading.
TEST(PostDurabilityTest, AFileInWriteAheadModeIsSwitchedWhenOpened)
{
    if (!CanFork) GTEST_SKIP() << "a writer that dies with its log open is forked";
    test::TempFolder folder;
    test::MakeInstallation(folder.Path(), 32);
    const auto db = folder / MeasurementDb;
    WriteIntoALogThenDie(db, 8);
    ASSERT_GT(std::filesystem::file_size(db.string() + WalSuffix), 0u);

    ASSERT_EQ(PostThenKill(folder.Path(), "b", Posts(9, 8)).size(), 8u);
    EXPECT_FALSE(std::filesystem::exists(db.string() + WalSuffix));
    std::error_code ec;
    const auto journal = std::filesystem::file_size(db.string() + JournalSuffix, ec);
    EXPECT_TRUE(ec || journal == 0) << journal;

    // A copy of the file by itself, in a folder of its own.
    test::TempFolder other;
    const auto copy = other / MeasurementDb;
    std::filesystem::copy_file(db, copy);
    EXPECT_EQ(IntegrityCheck(copy), "ok");
    EXPECT_EQ(test::StoredCount(copy, "a IS NOT NULL"), 8);
    EXPECT_EQ(test::StoredCount(copy, "b IS NOT NULL"), 8);
    EXPECT_EQ(test::StoredReadings(copy, 3)[0], Value{3.5});
    EXPECT_EQ(test::StoredReadings(copy, 12)[1], Value{12.25});
}

}  // namespace
}  // namespace driftsort
