/*
 * Exercises the results dataset against a real database file with five components. Edits go
 * through a buffer, reach the file on a post or at a batch's commit, and show in the computed
 * columns only after a reopen. The tests compare what the dataset shows with what a separate
 * connection reads from the file, so a change that exists only in memory is noticed. Others cover
 * cursor movement, observer notices, refused input, a closed dataset and a locked database.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ResultsStation.h"
#include "StoreTestSupport.h"
#include "common/Verdicts.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"

namespace driftsort {
namespace {

// Counts notices, so that a test can demand an exact number of them and catch a missing or doubled
// one.
struct CountingObserver : DatasetObserver {
    int rowsChanged = 0;
    int cursorMoved = 0;
    void RowsChanged() override { ++rowsChanged; }
    void CursorMoved() override { ++cursorMoved; }
};

class ResultsDatasetTest : public ::testing::Test, protected test::ResultsStation {
protected:
    ResultsDatasetTest() : ResultsStation(5) {}
};

TEST_F(ResultsDatasetTest, PostShowsReadingAtOnceAndComputedColumnsAtReopen)
{
    dataset.Open();
    ASSERT_TRUE(dataset.Locate("h", 2));
    dataset.Edit();
    dataset.SetFieldText("a", "100");
    dataset.SetFieldText("b", "110");
    dataset.SetFieldText("c", "95");
    dataset.Post();

    EXPECT_EQ(dataset.FieldValue("a"), Value{100.0});
    EXPECT_EQ(dataset.FieldText("b"), "110");
    EXPECT_EQ(dataset.ValueAt(1, dataset.FieldIndex("c")), Value{95.0});
    // The computed columns come from the query, so a post leaves them as they were last read;
    // Reopen runs the query again and fills them.
    EXPECT_TRUE(IsNull(dataset.FieldValue("cz1")));
    EXPECT_EQ(dataset.FieldText("jy"), "");
    // Committed: another connection reads it from the file.
    EXPECT_EQ(test::StoredReadings(db, 2), (std::array<Value, 3>{100.0, 110.0, 95.0}));

    dataset.Reopen();
    ASSERT_TRUE(dataset.Locate("h", 2));
    // With a at 100, b at 110 gives 10.0 and c at 95 gives -5.0.
    EXPECT_EQ(dataset.FieldText("cz1"), "10.0");
    EXPECT_EQ(dataset.FieldText("cz2"), "-5.0");
    EXPECT_EQ(dataset.FieldText("jy"), PassVerdict);
}

// Posts in a batch reach the file together at its commit; those not
// committed when it ends are dropped, and the rows show the file again.
TEST_F(ResultsDatasetTest, BatchedPostsAreStoredAtTheCommitAndDroppedWithoutIt)
{
    dataset.Open();
    auto post = [&](int h, const char* a) {
        ASSERT_TRUE(dataset.Locate("h", h));
        dataset.Edit();
        dataset.SetFieldText("a", a);
        dataset.Post();
    };
    {
        // The inner scope matters: the batch ends at its closing brace, and whatever was posted
        // since the last commit is dropped there.
        DatasetBatch batch(dataset);
        post(1, "1.5");
        post(2, "2.5");
        EXPECT_EQ(dataset.FieldText("a"), "2.5");
        EXPECT_TRUE(IsNull(test::StoredReadings(db, 1)[0]));  // not yet in the file
        batch.Commit();
        EXPECT_EQ(test::StoredReadings(db, 1)[0], Value{1.5});
        EXPECT_EQ(test::StoredReadings(db, 2)[0], Value{2.5});
        // Posted after the commit and never committed itself, so row 3 must come out empty while
        // rows 1 and 2 keep their values.
        post(3, "3.5");
    }
    EXPECT_TRUE(IsNull(test::StoredReadings(db, 3)[0]));
    ASSERT_TRUE(dataset.Locate("h", 3));
    EXPECT_EQ(dataset.FieldText("a"), "");
    // Dropping the open posts must not take back the committed ones in the rows shown.
    ASSERT_TRUE(dataset.Locate("h", 2));
    EXPECT_EQ(dataset.FieldText("a"), "2.5");

    // Outside a batch a post is in the file when it returns.
    post(4, "4.5");
    EXPECT_EQ(test::StoredReadings(db, 4)[0], Value{4.5});
}

// Locate finds the first row, in the query's order, whose field holds the
// number: an integer or a real of the same value, whatever the order.
TEST_F(ResultsDatasetTest, LocateFindsTheFirstRowWithTheNumber)
{
    // Two rows share the reading 7, so a search on a has two candidates and the order of the query
    // decides: h = 2 is at row 1 in ascending order, h = 4 at row 1 in descending order.
    test::SetReadings(db, 2, 7, std::nullopt, std::nullopt);
    test::SetReadings(db, 4, 7, std::nullopt, std::nullopt);
    struct Case {
        const char* sql;
        const char* field;
        std::int64_t key;
        int row;  // -1: not found
    };
    // The queries vary the order and the type of h. Multiplied by 1.0 it is real, and 5.0 still
    // matches 5; with 0.5 added, 2.5 must not be cut down to match 2. Sorted by h % 2 descending,
    // the rows read 1, 1, 1, 0, 0, so the first 0 is at row 3. The large key is 2^53 + 1, which a
    // double cannot hold exactly.
    const Case cases[] = {
        {"select h, a from xxx order by h", "h", 3, 2},
        {"select h, a from xxx order by h desc", "h", 4, 1},
        {"select h * 1.0 as h, a from xxx order by h", "h", 5, 4},
        {"select h + 0.5 as h, a from xxx order by h", "h", 2, -1},
        {"select h % 2 as h, a from xxx order by a desc, h", "h", 0, 0},  // components 2 and 4 first
        {"select h % 2 as h, a from xxx order by h desc, a", "h", 0, 3},
        {"select h, a from xxx order by h", "h", 9007199254740993, -1},
        {"select h, a from xxx order by h", "a", 7, 1},
        {"select h, a from xxx order by h desc", "a", 7, 1},
        {"select h, a from xxx order by h", "a", 8, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " / " + c.field + " = " + std::to_string(c.key));
        dataset.SetQueryText(c.sql);
        dataset.Reopen();
        // Starting from the last row shows that the search covers the rows before the cursor, and
        // gives a known position that a failed search must leave alone.
        dataset.MoveTo(dataset.RecordCount() - 1);
        EXPECT_EQ(dataset.Locate(c.field, c.key), c.row >= 0);
        EXPECT_EQ(dataset.RecNo(), c.row >= 0 ? c.row : dataset.RecordCount() - 1);
    }

    // After a row goes and after a row's h changes, the rows are found where they are now.
    dataset.SetQueryText(BuildResultsSql(11.2));
    dataset.Reopen();
    ASSERT_TRUE(dataset.Locate("h", 2));
    dataset.DeleteCurrent();
    ASSERT_TRUE(dataset.Locate("h", 5));
    // Without component 2 the rows are 1, 3, 4, 5, so 5 has moved from row 4 to row 3.
    EXPECT_EQ(dataset.RecNo(), 3);
    dataset.Edit();
    dataset.SetFieldText("h", "50");
    dataset.Post();
    // The old number must no longer be found, and the new one is found at the same row: a post
    // does not sort the rows again.
    EXPECT_FALSE(dataset.Locate("h", 5));
    ASSERT_TRUE(dataset.Locate("h", 50));
    EXPECT_EQ(dataset.RecNo(), 3);
    EXPECT_EQ(test::StoredCount(db, "h = 50"), 1);
}

TEST_F(ResultsDatasetTest, TextThatDoesNotConvertLeavesRowUnchanged)
{
    test::SetReadings(db, 3, 7, std::nullopt, std::nullopt);
    dataset.Open();
    ASSERT_TRUE(dataset.Locate("h", 3));
    // Empty and blank text are refused like the rest instead of clearing the reading. A decimal
    // comma and hexadecimal notation do not count as numbers either.
    for (const char* text : {"abc", "", " ", "1,5", "12.5.3", "0x10"}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        dataset.Edit();
        EXPECT_THROW(dataset.SetFieldText("a", text), ConversionError);
        EXPECT_EQ(dataset.FieldValue("a"), Value{7.0});
        // The refused text never reached the edit buffer, so this post must leave the old 7 in
        // place.
        dataset.Post();
        EXPECT_EQ(dataset.FieldValue("a"), Value{7.0});
    }
    EXPECT_EQ(test::StoredReadings(db, 3)[0], Value{7.0});

    dataset.Edit();
    dataset.SetFieldText("a", "12.5");
    dataset.Post();
    EXPECT_EQ(dataset.FieldValue("a"), Value{12.5});
    EXPECT_EQ(test::StoredReadings(db, 3)[0], Value{12.5});
}

TEST_F(ResultsDatasetTest, EditingRules)
{
    dataset.Open();
    EXPECT_THROW(dataset.SetFieldText("a", "1"), DatabaseError);  // not in edit mode
    dataset.Edit();
    // Computed columns cannot be written even in edit mode, and an unknown field name is an error,
    // not ignored.
    EXPECT_THROW(dataset.SetFieldText("cz1", "1.0"), DatabaseError);
    EXPECT_THROW(dataset.SetFieldText("jy", PassVerdict), DatabaseError);
    EXPECT_THROW(dataset.SetFieldText("zz", "1"), DatabaseError);

    dataset.SetFieldText("b", "5");
    EXPECT_EQ(dataset.FieldValue("b"), Value{5.0});  // the edit buffer
    dataset.Cancel();
    EXPECT_TRUE(IsNull(dataset.FieldValue("b")));
    // Cancel has ended the edit; a post without one is accepted and does nothing.
    dataset.Post();  // nothing to write
    EXPECT_TRUE(IsNull(test::StoredReadings(db, 1)[1]));

    // Moving on stores the edit, as a data-aware dataset does.
    dataset.Edit();
    dataset.SetFieldText("b", "6");
    // Next posts the pending edit of row 0 before it leaves, so both the file and the row held in
    // memory have the 6.
    dataset.Next();
    EXPECT_EQ(test::StoredReadings(db, 1)[1], Value{6.0});
    EXPECT_EQ(dataset.ValueAt(0, dataset.FieldIndex("b")), Value{6.0});
}

TEST_F(ResultsDatasetTest, NavigationAndObserver)
{
    CountingObserver observer;
    dataset.SetObserver(&observer);
    dataset.Open();
    EXPECT_EQ(observer.rowsChanged, 1);
    EXPECT_EQ(dataset.RecordCount(), 5);
    EXPECT_EQ(dataset.FieldCount(), 7);
    EXPECT_EQ(dataset.RecNo(), 0);
    EXPECT_TRUE(dataset.Bof());
    EXPECT_FALSE(dataset.Eof());

    std::vector<std::int64_t> seen;
    // Next on the last row only sets Eof and leaves the cursor at row 4. That is why five rows are
    // seen but four moves are counted, and why First, already at row 0, adds none.
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        seen.push_back(std::get<std::int64_t>(dataset.FieldValue("h")));
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(dataset.RecNo(), 4);
    EXPECT_EQ(observer.cursorMoved, 4);

    dataset.Prior();
    EXPECT_EQ(dataset.RecNo(), 3);
    // MoveBy stops at the first row when the distance is too large, whereas MoveTo below throws
    // for a row outside 0 to 4.
    dataset.MoveBy(-10);
    EXPECT_EQ(dataset.RecNo(), 0);
    EXPECT_TRUE(dataset.Bof());
    dataset.MoveBy(2);
    EXPECT_EQ(dataset.FieldValue("h"), Value{std::int64_t{3}});
    dataset.Last();
    // Last sets Eof at once, without a further Next.
    EXPECT_TRUE(dataset.Eof());
    EXPECT_EQ(dataset.RecNo(), 4);
    dataset.MoveTo(1);
    EXPECT_EQ(dataset.FieldValue("h"), Value{std::int64_t{2}});
    EXPECT_THROW(dataset.MoveTo(5), DatabaseError);

    // A number that is not found returns false and keeps the cursor; a field that does not exist
    // throws. Field names match regardless of case.
    EXPECT_FALSE(dataset.Locate("h", 99));
    EXPECT_EQ(dataset.RecNo(), 1);
    EXPECT_TRUE(dataset.Locate("H", 4));
    EXPECT_EQ(dataset.RecNo(), 3);
    EXPECT_THROW(dataset.Locate("nope", 1), DatabaseError);

    const int moves = observer.cursorMoved;
    dataset.Edit();
    dataset.SetFieldText("a", "1");
    dataset.Post();
    // Open was the first change and the post is the second; closing makes the third.
    EXPECT_EQ(observer.rowsChanged, 2);
    dataset.Close();
    EXPECT_EQ(observer.rowsChanged, 3);
    EXPECT_GT(moves, 4);
    // The observer is a local that ends before the fixture's dataset, so it is detached to leave
    // no dangling pointer behind.
    dataset.SetObserver(nullptr);
}

// A reopen is one change for the views: the new rows, or the closed dataset
// when they cannot be read.
TEST_F(ResultsDatasetTest, ReopenIsOneChange)
{
    CountingObserver observer;
    dataset.SetObserver(&observer);
    dataset.Open();
    ASSERT_TRUE(dataset.Locate("h", 4));
    dataset.Edit();
    dataset.SetFieldText("a", "7.5");
    dataset.Post();
    const int before = observer.rowsChanged;
    for (int i = 0; i < 3; ++i) {
        dataset.Reopen();
        // Closing and opening again inside Reopen must not be reported separately, or this would
        // grow by two each time.
        EXPECT_EQ(observer.rowsChanged, before + i + 1);
        EXPECT_EQ(dataset.RecNo(), 0);
        EXPECT_EQ(dataset.RecordCount(), 5);
        EXPECT_EQ(dataset.ValueAt(3, dataset.FieldIndex("a")), Value{7.5});
        EXPECT_EQ(dataset.ValueAt(4, dataset.FieldIndex("h")), Value{std::int64_t{5}});
    }

    dataset.SetQueryText("SELECT nope FROM xxx");
    EXPECT_THROW(dataset.Reopen(), DatabaseError);
    // The failed query leaves the dataset closed, and that is the one change reported.
    EXPECT_EQ(observer.rowsChanged, before + 4);
    EXPECT_FALSE(dataset.IsOpen());
    EXPECT_EQ(dataset.RecordCount(), 0);
    try {
        dataset.FieldValue("h");
        ADD_FAILURE() << "read a row of a closed dataset";
    } catch (const DatabaseError& e) {
        // Reading after a failed reopen gives the cause, here the unknown column, instead of just
        // saying that the dataset is not open.
        EXPECT_NE(std::string(e.what()).find("nope"), std::string::npos) << e.what();
    }
    EXPECT_THROW(dataset.Reopen(), DatabaseError);
    EXPECT_EQ(observer.rowsChanged, before + 4);  // it was closed already

    dataset.SetQueryText(BuildResultsSql(11.2));
    dataset.Reopen();
    // A valid query text is enough to recover; the failures before it leave nothing to clear.
    EXPECT_EQ(observer.rowsChanged, before + 5);
    EXPECT_EQ(dataset.FieldText("h"), "1");
    dataset.SetObserver(nullptr);
}

TEST_F(ResultsDatasetTest, DeleteCurrentRemovesRowFromFileAndRows)
{
    CountingObserver observer;
    dataset.SetObserver(&observer);
    dataset.Open();
    ASSERT_TRUE(dataset.Locate("h", 3));
    dataset.DeleteCurrent();
    EXPECT_EQ(observer.rowsChanged, 2);
    EXPECT_EQ(dataset.RecordCount(), 4);
    // The row after the deleted one moves up under the cursor. When the last row is deleted, as
    // below, the cursor steps back to the new last row.
    EXPECT_EQ(dataset.FieldValue("h"), Value{std::int64_t{4}});
    EXPECT_EQ(test::StoredCount(db), 4);
    EXPECT_EQ(test::StoredCount(db, "h = 3"), 0);

    dataset.Last();
    dataset.DeleteCurrent();
    EXPECT_EQ(dataset.FieldValue("h"), Value{std::int64_t{4}});
    EXPECT_FALSE(dataset.Locate("h", 3));

    const RowSet copy = dataset.CopyRows();
    EXPECT_EQ(copy.fieldNames, (std::vector<std::string>{"h", "a", "b", "c", "cz1", "cz2", "jy"}));
    ASSERT_EQ(copy.rows.size(), 3u);
    // After 3 and 5 are deleted the rows are 1, 2, 4, so 4 is at index 2.
    EXPECT_EQ(copy.rows[2][0], Value{std::int64_t{4}});
    dataset.SetObserver(nullptr);
}

TEST_F(ResultsDatasetTest, ClosedDatasetRefusesWorkOnRows)
{
    // The fixture does not open the dataset, so each operation here meets it closed and must fail
    // with the same message.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"Locate", [&] { dataset.Locate("h", 1); }},
        {"FieldValue", [&] { dataset.FieldValue("h"); }},
        {"FieldText", [&] { dataset.FieldText("h"); }},
        {"Edit", [&] { dataset.Edit(); }},
        {"SetFieldText", [&] { dataset.SetFieldText("a", "1"); }},
        {"Post", [&] { dataset.Post(); }},
        {"First", [&] { dataset.First(); }},
        {"Next", [&] { dataset.Next(); }},
        {"MoveBy", [&] { dataset.MoveBy(1); }},
        {"ValueAt", [&] { dataset.ValueAt(0, 0); }},
        {"DeleteCurrent", [&] { dataset.DeleteCurrent(); }},
        {"CopyRows", [&] { dataset.CopyRows(); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        try {
            operation();
            ADD_FAILURE() << "worked on a closed dataset";
        } catch (const DatabaseError& e) {
            EXPECT_STREQ(e.what(), "results dataset is not open");
        }
    }
    // Questions about the state do not throw on a closed dataset; they answer with zero, -1 or
    // Eof.
    EXPECT_FALSE(dataset.IsOpen());
    EXPECT_EQ(dataset.RecordCount(), 0);
    EXPECT_EQ(dataset.RecNo(), -1);
    EXPECT_TRUE(dataset.Eof());
    EXPECT_EQ(dataset.FieldIndex("h"), -1);
    dataset.Cancel();  // never throws: callers use it while handling failures
}

TEST_F(ResultsDatasetTest, PostWhileAnotherConnectionWritesFailsAndKeepsRow)
{
    dataset.Open();
    ASSERT_TRUE(dataset.Locate("h", 1));
    auto other = Database::Open(db, test::Password, Access::ReadWrite);
    // The exclusive lock keeps the dataset's own connection from writing until the rollback.
    other->Execute("BEGIN EXCLUSIVE");
    dataset.Edit();
    dataset.SetFieldText("a", "3.5");
    try {
        dataset.Post();
        ADD_FAILURE() << "posted past an exclusive lock";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
    }
    // The failed post must not leave its value in the row: after Cancel it shows the empty reading
    // that the file still has.
    dataset.Cancel();
    EXPECT_TRUE(IsNull(dataset.FieldValue("a")));
    other->Execute("ROLLBACK");
    other.reset();

    // The same edit goes through once the lock is gone, so the failure has not left the dataset or
    // its connection unusable.
    dataset.Edit();
    dataset.SetFieldText("a", "3.5");
    dataset.Post();
    EXPECT_EQ(test::StoredReadings(db, 1)[0], Value{3.5});
}

}  // namespace
}  // namespace driftsort
