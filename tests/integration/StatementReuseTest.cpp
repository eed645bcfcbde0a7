#include <gtest/gtest.h>

#include <string>

#include "StoreTestSupport.h"
#include "store/DatabaseConnections.h"

namespace driftsort {
namespace {

class StatementReuseTest : public ::testing::Test {
protected:
    void SetUp() override { test::MakeInstallation(folder.Path(), 8); }

    test::TempFolder folder;
    std::filesystem::path db = folder / MeasurementDb;
};

TEST_F(StatementReuseTest, AKeptStatementComesBackClearedAndUnlocked)
{
    auto conn = Database::Open(db, test::Password, Access::ReadWrite);
    const std::string sql = "SELECT h, ? FROM xxx ORDER BY h";
    {
        Statement s = conn->Reuse(sql);
        s.Bind(1, Value{std::string("first")});
        ASSERT_TRUE(s.Step());
        EXPECT_EQ(s.Column(1), Value{std::string("first")});
        // Left in the middle of its rows: it holds a read lock until reset.
    }
    // Another writer gets the file: the kept statement gave its lock back.
    auto other = Database::Open(db, test::Password, Access::ReadWrite);
    other->Execute("BEGIN EXCLUSIVE");
    other->Execute("UPDATE xxx SET a = 1.5 WHERE h = 1");
    other->Execute("COMMIT");

    Statement again = conn->Reuse(sql);
    ASSERT_TRUE(again.Step());
    EXPECT_EQ(again.Column(0), Value{std::int64_t{1}});  // from the first row again
    EXPECT_TRUE(IsNull(again.Column(1)));                // no value of the last use
}

TEST_F(StatementReuseTest, ATextInUseOrPastTheKeptOnesGetsItsOwn)
{
    auto conn = Database::Open(db, test::Password, Access::ReadWrite);
    const std::string sql = "SELECT h FROM xxx ORDER BY h";
    Statement outer = conn->Reuse(sql);
    ASSERT_TRUE(outer.Step());
    {
        Statement inner = conn->Reuse(sql);
        int rows = 0;
        while (inner.Step())
            ++rows;
        EXPECT_EQ(rows, 8);
    }
    // Many other texts while the first is lent: it is not taken from it.
    for (int i = 0; i < 40; ++i) {
        Statement s = conn->Reuse("SELECT " + std::to_string(i));
        ASSERT_TRUE(s.Step());
        EXPECT_EQ(s.Column(0), Value{std::int64_t{i}});
    }
    ASSERT_TRUE(outer.Step());
    EXPECT_EQ(outer.Column(0), Value{std::int64_t{2}});
}

// A connection opened again after its file was replaced writes through
// statements of its own, into the new file.
TEST_F(StatementReuseTest, APostAfterTheFileWasReplacedGoesIntoTheNewFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows replaces no file that a connection holds open";
#endif
    DatabaseConnections connections(test::Password);
    auto post = [&](std::int64_t h, double a) {
        Database& conn = connections.Get(db);
        conn.Execute("BEGIN IMMEDIATE");
        Statement s = conn.Reuse("UPDATE xxx SET a = ? WHERE h = ?");
        s.Bind(1, Value{a});
        s.Bind(2, Value{h});
        s.Step();
        conn.Execute("COMMIT");
        conn.NoteWritten();
    };
    post(1, 1.5);
    const std::uint64_t first = connections.Generation(db);
    // Removed first: MinGW's copy_file refuses to overwrite.
    std::filesystem::remove(db);
    std::filesystem::copy_file(folder / BlankDb, db);
    post(2, 2.5);
    EXPECT_NE(connections.Generation(db), first);
    EXPECT_TRUE(IsNull(test::StoredReadings(db, 1)[0]));  // the blank's content
    EXPECT_EQ(test::StoredReadings(db, 2)[0], Value{2.5});
    // Asked by another spelling of the same path: the same connection.
    const std::uint64_t second = connections.Generation(db);
    EXPECT_EQ(connections.Generation(folder.Path() / "." / MeasurementDb), second);
    post(3, 3.5);
    EXPECT_EQ(connections.Generation(db), second);
    EXPECT_EQ(test::StoredReadings(db, 3)[0], Value{3.5});
}

}  // namespace
}  // namespace driftsort
