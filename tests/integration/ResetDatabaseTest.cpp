/*
 * Resets a station's working database to its blank and checks the files, the open dataset and the
 * log afterwards. Before each test the fixture opens the dataset and posts readings for component
 * 5, so there is something to lose. A successful reset must replace the file and reopen the
 * dataset with the new limit. A failed one must throw, log the reason and leave the dataset open
 * on the old readings.
 */
#include <gtest/gtest.h>

#include <string>

#include "ResultsStation.h"
#include "StoreTestSupport.h"
#include "common/Log.h"
#include "common/Verdicts.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResetDatabase.h"
#include "store/ResultsDataset.h"

namespace driftsort {
namespace {

class ResetDatabaseTest : public ::testing::Test, protected test::ResultsStation {
protected:
    ResetDatabaseTest() : ResultsStation(8) {}
    void SetUp() override
    {
        dataset.Open();
        Post(5, "a", "100");
        Post(5, "b", "150");
        Post(5, "c", "100");
    }
};

TEST_F(ResetDatabaseTest, WorkingFileBecomesByteCopyOfBlank)
{
    // Taken before the reset, so that the later comparisons also show that the blank itself was
    // not changed.
    const std::string blankBytes = test::FileText(blank);
    ASSERT_EQ(test::StoredReadings(db, 5)[1], Value{150.0});

    ResetDatabase(dataset, connections, db, blank, 5, log);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(test::SameBytes(test::FileText(db), blankBytes));
    EXPECT_TRUE(test::SameBytes(test::FileText(blank), blankBytes));
    // No file with this suffix may stay beside the database after a reset.
    EXPECT_FALSE(std::filesystem::exists(db.string() + ".new"));

    ASSERT_TRUE(dataset.IsOpen());
    EXPECT_EQ(dataset.Connection(), db);
    // The limit passed to the reset, 5, has to end up in the query text of the reopened dataset.
    EXPECT_EQ(dataset.QueryText(), BuildResultsSql(5));
    EXPECT_EQ(dataset.RecordCount(), 8);
    EXPECT_EQ(dataset.RecNo(), 0);
    EXPECT_EQ(dataset.FieldValue("h"), Value{std::int64_t{1}});
    ASSERT_TRUE(dataset.Locate("h", 5));
    EXPECT_TRUE(IsNull(dataset.FieldValue("a")));

    // Stored readings go to the working file only, evaluated with the new limit.
    Post(5, "a", "100");
    // With a at 100, b is off by 6: over the new limit of 5 but within the 11.2 used by the other
    // tests, so a fail verdict shows which limit is in force.
    Post(5, "b", "106");
    Post(5, "c", "100");
    dataset.Reopen();
    ASSERT_TRUE(dataset.Locate("h", 5));
    EXPECT_EQ(dataset.FieldText("jy"), FailVerdict);
    EXPECT_TRUE(test::SameBytes(test::FileText(blank), blankBytes));
    EXPECT_EQ(test::StoredReadings(db, 5)[1], Value{106.0});
}

TEST_F(ResetDatabaseTest, MissingBlankKeepsReadingsAndLaterPostsAreStored)
{
    std::filesystem::remove(blank);
    try {
        ResetDatabase(dataset, connections, db, blank, 11.2, log);
        ADD_FAILURE() << "the reset reported no failure";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("incomplete"), std::string::npos) << e.what();
    }
    // Two facts are logged under the same heading: that the readings were kept, and why the reset
    // failed.
    EXPECT_TRUE(log.Contains("reset database", "the old readings are kept"));
    EXPECT_TRUE(log.Contains("reset database", "does not exist"));
    EXPECT_FALSE(std::filesystem::exists(blank));  // never created by an open

    ASSERT_TRUE(dataset.IsOpen());
    EXPECT_EQ(dataset.Connection(), db);
    ASSERT_TRUE(dataset.Locate("h", 5));
    EXPECT_EQ(dataset.FieldValue("b"), Value{150.0});
    EXPECT_EQ(dataset.FieldText("jy"), FailVerdict);

    // Posting must still work after the failed reset, and row 5 must keep its earlier readings.
    Post(6, "a", "42.5");
    EXPECT_EQ(test::StoredReadings(db, 6)[0], Value{42.5});
    EXPECT_EQ(test::StoredReadings(db, 5), (std::array<Value, 3>{100.0, 150.0, 100.0}));
}

TEST_F(ResetDatabaseTest, UnusableBlankIsNotCopied)
{
    struct Case {
        const char* what;
        std::string password;  // of the blank
        std::string content;   // empty: a made blank
    };
    // The first blank is plain text of 2048 bytes, the second a proper database under a password
    // other than the station's. Both must be turned down before the working file is touched.
    for (const Case& c :
         {Case{"not a database", test::Password, std::string(2048, 'x')}, Case{"another key", "other-key", ""}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(blank);
        if (c.content.empty())
            MakeBlankDatabase(blank, c.password, 8);
        else
            test::WriteText(blank, c.content);
        const std::string before = test::FileText(db);
        // A log for each case, so that entries of the first cannot satisfy the checks of the
        // second.
        MemoryLog caseLog;
        EXPECT_THROW(ResetDatabase(dataset, connections, db, blank, 11.2, caseLog), DatabaseError);
        EXPECT_TRUE(caseLog.Contains("reset database", "the old readings are kept"));
        EXPECT_TRUE(caseLog.Contains("reset database", "opening the blank database failed"));
        EXPECT_TRUE(test::SameBytes(test::FileText(db), before));
        // The dataset must be usable again after each failure, which is also the state the next
        // case starts from.
        ASSERT_TRUE(dataset.IsOpen());
        ASSERT_TRUE(dataset.Locate("h", 5));
        EXPECT_EQ(dataset.FieldValue("b"), Value{150.0});
    }
}

}  // namespace
}  // namespace driftsort
