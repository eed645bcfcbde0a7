// Batches written through the real results dataset into a real database.
#include "channel/BatchIngestion.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "DatabaseFixture.h"
#include "channel/ConversationItems.h"
#include "common/Verdicts.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"

using namespace driftsort;

namespace {

// Keeps a copy of the parameters from each call, so later changes to the originals do not alter
// what was seen.
struct Titles final : GridTitler {
    std::vector<WorkingParameters> seen;
    void RetitleGrid(const WorkingParameters& p) override { seen.push_back(p); }
};

struct Outcome {
    bool fails;
    std::vector<std::pair<int, const char*>> stored;  // component -> a, b or c text after the batch
    int cursorOn;                                     // h of the current row; 0 when not checked
};

// Each number brings its own leading comma, so the result joins straight on to the tag and batch
// number: "25,1" + Readings(10) is "25,1,10,11" and so on up to 25. The default count fills one
// batch of sixteen components.
std::string Readings(int first, int count = 16)
{
    std::string r;
    for (int i = 0; i < count; ++i)
        r += "," + std::to_string(first + i);
    return r;
}

class IngestBatchTest : public ::testing::Test {
protected:
    // The order of declaration matters: connections takes its password from db and ds is built on
    // connections. Destruction in reverse lets go of both before the folder is removed.
    test::DatabaseFixture db;
    DatabaseConnections connections{db.Password()};
    ResultsDataset ds{connections};
    ConversationItems items;
    ChannelLists lists;
    // The temperatures come first here, then MaxComponent and DiffLimit, whereas the poked sss
    // text starts with those two. IngestBatch changes this object, so values carry over from one
    // Run to the next.
    WorkingParameters params{25, -45, 85, 768, 11.2};
    Titles titles;

    void SetUp() override
    {
        ds.SetConnection(db.Measurement());
        ds.SetQueryText(BuildResultsSql(11.2));
        ds.Open();
    }
    void Run(const std::string& sss, const std::string& ddd)
    {
        items.Poke("ff", "sss", "CF_TEXT", sss);
        items.Poke("ff", "ddd", "CF_TEXT", ddd);
        IngestBatch(items, lists, params, ds, titles);
    }
    // Reads through a separate connection, so it shows what the file holds and not what ds
    // displays. A null reading comes back as empty text, a missing row as "<no row>".
    std::string Stored(int h, const char* column)
    {
        auto rows = db.Rows();
        return rows.count(h) ? rows[h][column] : "<no row>";
    }
};

}  // namespace

TEST_F(IngestBatchTest, ReadingsGoToTheColumnOfTheirTemperature)
{
    struct Case {
        std::string name, sss, ddd;
        const char* column;
        std::vector<std::pair<int, std::string>> expect;  // component -> text in column
        bool fails;
        int cursorOn;
    };
    const std::string p = "768,11.2,25,-45,85";
    // The first number of ddd picks the column: 25 for a, 45 for b (the low tag is sent without
    // its sign), 85 for c. Batch n starts at component (n - 1) * 16 + 1, so batch 48 covers 753 to
    // 768 and batch 49 starts past the last row. With MaxComponent 10 the readings for 11 to 16
    // are dropped without an error. The "abc" case follows that one, so its 768 is a fallback and
    // not a value left in params.
    const Case cases[] = {
        {"room batch 1", p, "25,1" + Readings(10), "a", {{1, "10"}, {16, "25"}, {17, ""}}, false, 16},
        {"low batch 2", p, "45,2" + Readings(-5), "b", {{17, "-5"}, {32, "10"}, {16, ""}}, false, 32},
        {"high batch 48", p, "85,48" + Readings(1), "c", {{753, "1"}, {768, "16"}}, false, 768},
        {"batch 49 is beyond the table", p, "25,49" + Readings(10), "a", {{768, ""}}, false, 1},
        {"above MaxComponent is skipped",
         "10,11.2,25,-45,85",
         "25,1" + Readings(10),
         "a",
         {{10, "19"}, {11, ""}},
         false,
         10},
        {"abc as MaxComponent is 768", "abc,11.2,25,-45,85", "25,48" + Readings(10), "a", {{768, "25"}}, false, 768},
        {"too few readings", p, "25,1,10,11,12", "a", {{1, "10"}, {3, "12"}, {4, ""}}, true, 0},
        {"a foreign tag", p, "30,1" + Readings(10), "a", {{1, ""}}, true, 0},
        {"a reading that does not convert",
         p,
         "25,1,10,abc" + Readings(12, 14),
         "a",
         {{1, "10"}, {2, ""}, {3, ""}},
         true,
         0},
        {"a batch number that is not an integer", p, "25,x" + Readings(10), "a", {{1, ""}}, true, 0},
        {"decimal readings",
         p,
         "25,1,0.25,-7999.5,1e3" + Readings(1, 13),
         "a",
         {{1, "0.25"}, {2, "-7999.5"}, {3, "1000"}},
         false,
         16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The readings are cleared through another connection, so ds has to be reopened to drop
        // the previous case's rows.
        db.ClearReadings();
        ds.Reopen();
        bool failed = false;
        try {
            Run(c.sss, c.ddd);
        } catch (const std::exception&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        for (const auto& [h, text] : c.expect)
            EXPECT_EQ(Stored(h, c.column), text) << "component " << h;
        if (c.cursorOn) {
            EXPECT_EQ(ValueText(ds.FieldValue("h")), std::to_string(c.cursorOn));
        }
    }
}

TEST_F(IngestBatchTest, ParametersAndTitlesAreTakenButTheVerdictsKeepTheirLimit)
{
    Run("768,11.2,25,-45,85", "25,1" + Readings(100));
    Run("768,11.2,25,-45,85", "45,1" + Readings(110));  // drifts of 10
    ASSERT_TRUE(ds.Locate("h", 1));
    EXPECT_EQ(ds.FieldText("cz1"), "10.0");

    // "-8" becomes a limit of 8. The c readings equal the a readings, so the drift of 10 in b
    // alone decides the verdict below.
    Run("500,-8,25,-40,85", "85,1" + Readings(100));
    EXPECT_EQ(params.MaxComponent, 500);
    EXPECT_DOUBLE_EQ(params.DiffLimit, 8);
    EXPECT_DOUBLE_EQ(params.LowTemp, -40);
    ASSERT_FALSE(titles.seen.empty());
    EXPECT_DOUBLE_EQ(titles.seen.back().DiffLimit, 8);
    // Drift 10 is beyond the new limit of 8, but the query still holds 11.2.
    ASSERT_TRUE(ds.Locate("h", 1));
    EXPECT_EQ(ds.FieldText("jy"), PassVerdict);
    EXPECT_EQ(ds.QueryText(), BuildResultsSql(11.2));
}

TEST_F(IngestBatchTest, ABadParameterListStopsBeforeAnythingIsWritten)
{
    struct Case {
        std::string sss;
        int maxComponent;
        double diffLimit;
    };
    // The list is taken from left to right and what precedes the bad entry is kept: "600,x,1,2,3"
    // sets MaxComponent to 600 and leaves DiffLimit at 11.2.
    const Case cases[] = {
        {"600,9", 600, 9},           // too few entries: the first two are taken
        {"600,x,1,2,3", 600, 11.2},  // a limit that is not a number
        {"600,9,1,2,y", 600, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sss);
        // Reset so that values taken in the case before cannot pass for this one's.
        params = {25, -45, 85, 768, 11.2};
        EXPECT_ANY_THROW(Run(c.sss, "25,1" + Readings(10)));
        EXPECT_EQ(params.MaxComponent, c.maxComponent);
        EXPECT_DOUBLE_EQ(params.DiffLimit, c.diffLimit);
        EXPECT_EQ(Stored(1, "a"), "");
    }
}

TEST_F(IngestBatchTest, WithTooFewReadingsTheRowsBeforeAreStoredWithoutNewVerdicts)
{
    Run("768,11.2,25,-45,85", "25,1" + Readings(100));
    Run("768,11.2,25,-45,85", "45,1" + Readings(100));
    EXPECT_ANY_THROW(Run("768,11.2,25,-45,85", "85,1,150,151"));
    EXPECT_EQ(Stored(1, "c"), "150");
    EXPECT_EQ(Stored(2, "c"), "151");
    // The dataset shows the reading but no verdict until it is reopened.
    ASSERT_TRUE(ds.Locate("h", 1));
    EXPECT_EQ(ds.FieldText("c"), "150");
    EXPECT_EQ(ds.FieldText("jy"), "");
    ds.Reopen();
    ASSERT_TRUE(ds.Locate("h", 1));
    // The drift of c is 150 - 100 = 50, beyond 11.2. The empty text before the reopen was computed
    // while c was still missing.
    EXPECT_EQ(ds.FieldText("jy"), FailVerdict);
}

TEST_F(IngestBatchTest, AClosedDatasetStoresNothing)
{
    ds.Close();
    EXPECT_ANY_THROW(Run("768,11.2,25,-45,85", "25,1" + Readings(10)));
    EXPECT_EQ(Stored(1, "a"), "");
    EXPECT_FALSE(titles.seen.empty());  // parameters and titles were taken first
}

namespace {

// Counts the transactions committed on a connection.
class CommitCount {
public:
    // SQLite keeps one commit hook per connection, so a second counter on the same connection
    // takes over from the first. The hook holds this object's address, hence no copying and the
    // removal in the destructor.
    explicit CommitCount(Database& db) : db_(db.Handle()) { sqlite3_commit_hook(db_, &CommitCount::Hook, this); }
    ~CommitCount() { sqlite3_commit_hook(db_, nullptr, nullptr); }
    CommitCount(const CommitCount&) = delete;
    CommitCount& operator=(const CommitCount&) = delete;
    int commits = 0;

private:
    static int Hook(void* self)
    {
        ++static_cast<CommitCount*>(self)->commits;
        // Zero lets the commit go on; any other value would turn it into a rollback.
        return 0;
    }
    sqlite3* db_;
};

}  // namespace

// The host takes "0" as "stored": it comes once the sixteen rows are
// committed, in one transaction, and before the reopen.
TEST_F(IngestBatchTest, SixteenRowsAreOneCommitAcknowledgedOnceStored)
{
    Run("768,11.2,25,-45,85", "25,1" + Readings(100));
    std::vector<std::string> seenAtZero;
    std::string cz1AtZero = "not acknowledged";
    // The rows are read through a separate connection at the moment of the acknowledgement, so
    // they show up there only if already committed. cz1 comes from ds itself and tells whether it
    // has been reopened. rfind from position 0 tests how the text starts.
    items.SetAdviseSink([&](const std::string& item, const std::string& data) {
        if (item != "shua" || data.rfind("0", 0) != 0) return;
        auto rows = db.Rows();
        for (int h = 1; h <= 16; ++h)
            seenAtZero.push_back(rows[h]["b"]);
        cz1AtZero = ds.FieldText("cz1");
    });
    // Sets the item to "1", so that the "0" checked later has to come from the batch.
    items.Poke("ff", "shua", "CF_TEXT", "1");
    CommitCount count(connections.Get(db.Measurement()));
    Run("768,11.2,25,-45,85", "45,1" + Readings(110));
    // The sink refers to locals of this test and would add the next batch's rows to seenAtZero.
    items.SetAdviseSink({});

    EXPECT_EQ(count.commits, 1);
    EXPECT_EQ(items.Text("shua"), "0");
    ASSERT_EQ(seenAtZero.size(), 16u);
    EXPECT_EQ(seenAtZero.front(), "110");
    EXPECT_EQ(seenAtZero.back(), "125");
    EXPECT_EQ(cz1AtZero, "");                // acknowledged before the reopen computed the drifts
    EXPECT_EQ(ds.FieldText("cz1"), "10.0");  // and reopened after it
    EXPECT_EQ(ValueText(ds.FieldValue("h")), "16");

    // A batch that changes nothing commits nothing, and is acknowledged all the same.
    items.Poke("ff", "shua", "CF_TEXT", "1");
    CommitCount again(connections.Get(db.Measurement()));
    Run("768,11.2,25,-45,85", "45,1" + Readings(110));
    EXPECT_EQ(again.commits, 0);
    EXPECT_EQ(items.Text("shua"), "0");
}

// A failure at component 5 keeps components 1 to 4 stored, committed
// together, whatever the failure did to the transaction.
TEST_F(IngestBatchTest, AFailurePartWayCommitsTheRowsBeforeIt)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string ddd;
        const char* said;
    };
    auto inTheFile = [&](const char* sql) {
        auto other = Database::Open(db.Measurement(), db.Password(), Access::ReadWrite);
        other->Execute(sql);
    };
    ResultsDataset grid(connections);
    // RAISE(ABORT) undoes the refused statement and leaves the transaction open, whereas
    // RAISE(ROLLBACK) ends it and discards the four updates made so far. The outcome expected is
    // the same, so in the second case those rows must still reach the file.
    const Case cases[] = {
        {"a reading that does not convert", [] {}, "25,1" + Readings(10, 4) + ",x" + Readings(15, 11), "\"x\""},
        {"a statement the engine refuses, the transaction kept",
         [&] {
             inTheFile(
                 "CREATE TRIGGER refuse BEFORE UPDATE ON xxx WHEN new.h = 5 BEGIN SELECT RAISE(ABORT, 'refused'); END");
         },
         "25,1" + Readings(10), "refused"},
        {"a statement whose failure rolls the transaction back",
         [&] {
             inTheFile(
                 "CREATE TRIGGER refuse BEFORE UPDATE ON xxx WHEN new.h = 5 BEGIN SELECT RAISE(ROLLBACK, 'rolled "
                 "back'); END");
         },
         "25,1" + Readings(10), "rolled back"},
        {"a row deleted through another dataset",
         [&] {
             // ds still holds row 5 from its last opening, so the batch tries to update a row that
             // is gone.
             grid.SetConnection(db.Measurement());
             grid.SetQueryText(BuildResultsSql(11.2));
             grid.Reopen();
             ASSERT_TRUE(grid.Locate("h", 5));
             grid.DeleteCurrent();
         },
         "25,1" + Readings(10), "no longer in table xxx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file held open cannot be replaced on Windows.
        ds.Close();
        grid.Close();
        connections.CloseAll();
        // Copying the blank back also drops the trigger left by the case before.
        db.Restore();
        ds.Reopen();
        ds.Locate("h", 1);  // the restored file is taken up before the case changes it
        c.arrange();
        // Fetched after arrange, because a write from outside gives the connection a new
        // generation, and a hook set earlier could miss the batch's commit.
        CommitCount count(connections.Get(db.Measurement()));
        try {
            Run("768,11.2,25,-45,85", c.ddd);
            ADD_FAILURE() << "the batch did not fail";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
        EXPECT_EQ(count.commits, 1);
        for (int h = 1; h <= 4; ++h)
            EXPECT_EQ(Stored(h, "a"), std::to_string(9 + h)) << "component " << h;
        for (int h = 6; h <= 16; ++h)
            EXPECT_EQ(Stored(h, "a"), "") << "component " << h;
        const std::string fifth = Stored(5, "a");
        // Empty where the update failed, "<no row>" where the row was deleted.
        EXPECT_TRUE(fifth.empty() || fifth == "<no row>") << fifth;
    }
}

// A commit that cannot be made stores none of the batch, and the dataset
// shows what the file holds, not the rows it could not store.
TEST_F(IngestBatchTest, ACommitThatFailsStoresNothingAndTheRowsAreReadAgain)
{
    auto reader = Database::Open(db.Measurement(), db.Password(), Access::ReadOnly);
    {
        // The select stops after its first row and keeps its lock while unfinished, and a commit
        // cannot complete against it. The inner scope ends the statement before reader.reset()
        // closes its connection.
        Statement reading = reader->Prepare("SELECT h FROM xxx");
        ASSERT_TRUE(reading.Step());  // holds the file's shared lock
        items.Poke("ff", "shua", "CF_TEXT", "1");
        try {
            Run("768,11.2,25,-45,85", "25,1" + Readings(10));
            ADD_FAILURE() << "committed past a reader";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("storing the batch"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
        }
    }
    reader.reset();
    EXPECT_EQ(items.Text("shua"), "1");  // the poll acknowledges a failed batch
    for (int h = 1; h <= 16; ++h)
        EXPECT_EQ(Stored(h, "a"), "") << "component " << h;
    // The failed batch leaves ds open, and the 12 meant for component 3 is gone from its rows as
    // well as from the file.
    ASSERT_TRUE(ds.IsOpen());
    ASSERT_TRUE(ds.Locate("h", 3));
    EXPECT_EQ(ds.FieldText("a"), "");

    // With the reader gone the same batch goes through: component 16 gets 10 + 15 = 25.
    Run("768,11.2,25,-45,85", "25,1" + Readings(10));
    EXPECT_EQ(Stored(16, "a"), "25");
}
