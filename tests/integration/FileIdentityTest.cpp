// The working file is checked before a connection is used: what the program
// commits itself is never taken for a change, and every change from outside
// is noticed at the next use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "StoreTestSupport.h"
#include "common/Log.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"

namespace driftsort {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Tests that remove or replace the database while a connection holds it open are skipped where
// this is false.
constexpr bool CanReplaceOpenFiles = false;
#else
constexpr bool CanReplaceOpenFiles = true;
#endif

class FileIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MakeInstallation(folder.Path(), 32);
        connections.SetLog(log);
    }
    // Members are destroyed in reverse order, so the connections go before the log they were given
    // and before the folder that holds their files.
    test::TempFolder folder;
    fs::path db = folder / MeasurementDb;
    MemoryLog log;
    DatabaseConnections connections{test::Password};
};

TEST_F(FileIdentityTest, TheProgramsOwnCommitsAreNoChange)
{
    ResultsDataset dataset(connections);
    dataset.SetConnection(db);
    dataset.SetQueryText(BuildResultsSql(11.2));
    dataset.Open();
    const auto generation = connections.Generation(db);
    // An ASSERT in here returns from the lambda alone; the test itself goes on.
    auto post = [&](int h) {
        ASSERT_TRUE(dataset.Locate("h", h));
        dataset.Edit();
        dataset.SetFieldText("b", std::to_string(h) + ".5");
        dataset.Post();
    };
    for (int h = 1; h <= 8; ++h)
        post(h);
    {
        // The scope ends the batch before the delete further down, which therefore is not part of
        // it.
        DatasetBatch batch(dataset);
        for (int h = 9; h <= 24; ++h)
            post(h);
        batch.Commit();
    }
    ASSERT_TRUE(dataset.Locate("h", 30));
    dataset.DeleteCurrent();
    // Get makes the check on the file, so a commit mistaken for an outside change would show in
    // the generation read after it.
    connections.Get(db);
    EXPECT_EQ(connections.Generation(db), generation);
    EXPECT_EQ(dataset.Generation(), generation);
    EXPECT_TRUE(log.Entries().empty()) << log.Entries().front().message;
    // Rows 1 to 8 were posted singly and 9 to 24 in the batch, which makes 24; the deleted row 30
    // held no b.
    EXPECT_EQ(test::StoredCount(db, "b IS NOT NULL"), 24);
}

TEST_F(FileIdentityTest, AChangeFromOutsideIsNoticedAtTheNextUse)
{
    if (!CanReplaceOpenFiles) GTEST_SKIP() << "an open database file cannot be replaced here";
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* refused;  // what the failure says; null when the file is valid and used again
        const char* logged;   // the warning when it is used again
    };
    // Opening for input and output together keeps the file and its length; output alone would
    // truncate it first.
    auto overwrite = [&](char byte, std::uintmax_t size) {
        std::ofstream out(db, std::ios::binary | std::ios::in | std::ios::out);
        out << std::string(size, byte);
    };
    const Case cases[] = {
        {"removed", [&] { fs::remove(db); }, "does not exist", nullptr},
        {"a folder put in its place",
         [&] {
             fs::remove(db);
             fs::create_directory(db);
         },
         "it is no longer a file", nullptr},
        {"replaced by another database",
         [&] {
             // The other database is made under its own name and then moved over the path, so the
             // path leads to a different file while the connection still holds the old one.
             MakeBlankDatabase(folder / "other.mdb", "another-key", 32);
             fs::rename(folder / "other.mdb", db);
         },
         "another file has been put in its place", nullptr},
        {"cut short", [&] { fs::resize_file(db, fs::file_size(db) / 2); }, "it has been cut short", nullptr},
        {"overwritten in place", [&] { overwrite('\x5a', fs::file_size(db)); }, "its content has been overwritten",
         nullptr},
        {"emptied", [&] { fs::resize_file(db, 0); }, "it is empty", nullptr},
        {"written by another program", [&] { test::SetReadings(db, 3, 1, 2, 3); }, nullptr,
         "it has been written by another program"},
        {"the blank copied over it by hand",
         [&] { fs::copy_file(folder / BlankDb, db, fs::copy_options::overwrite_existing); }, nullptr,
         "it has been written by another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // An earlier case leaves a folder at this path, which remove_all clears as well; a missing
        // file is no error.
        fs::remove_all(db, ec);
        fs::copy_file(folder / BlankDb, db);
        // The connection to the previous file has to go, or the new copy would itself count as a
        // change. The readings are written before Get for the same reason: they come from outside
        // these connections.
        connections.CloseAll();
        test::SetReadings(db, 1, 10, 11, 12);
        connections.Get(db);
        const auto generation = connections.Generation(db);
        // A log for this case alone lets the warnings be counted; the shared one is put back
        // before this goes out of scope.
        MemoryLog fresh;
        connections.SetLog(fresh);
        c.change();
        if (c.refused) {
            try {
                connections.Get(db);
                ADD_FAILURE() << "the changed file was used";
            } catch (const DatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
            }
        } else {
            // A valid file is used again, under a new generation and with a single warning that
            // gives the reason.
            connections.Get(db);
            EXPECT_NE(connections.Generation(db), generation);
            ASSERT_EQ(fresh.Entries().size(), 1u);
            EXPECT_NE(fresh.Entries()[0].message.find(c.logged), std::string::npos) << fresh.Entries()[0].message;
        }
        connections.SetLog(log);
    }
}

// Changed again while it was refused, the file is refused with what is wrong
// with it now, told against the file that was opened; the reason stays while
// nothing more changes, and goes once the file is used again.
TEST_F(FileIdentityTest, EachRefusalSaysWhatIsWrongWithTheFileNow)
{
    if (!CanReplaceOpenFiles) GTEST_SKIP() << "an open database file cannot be replaced here";
    test::SetReadings(db, 1, 10, 11, 12);
    connections.Get(db);
    // Taken while the file is whole, since the steps below change its length.
    const auto size = fs::file_size(db);
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* reason;
    };
    // The steps build on one another: the file is not restored between them, so their order
    // matters.
    const Step steps[] = {
        {"replaced by another database",
         [&] {
             MakeBlankDatabase(folder / "other.mdb", "another-key", 32);
             fs::rename(folder / "other.mdb", db);
         },
         "another file has been put in its place"},
        {"left as it is", [] {}, "another file has been put in its place"},
        {"cut short", [&] { fs::resize_file(db, size / 2); }, "it has been cut short"},
        {"overwritten to its old size",
         [&] {
             fs::resize_file(db, 0);
             std::ofstream(db, std::ios::binary) << std::string(size, '\x5a');
         },
         "its content has been overwritten by another program"},
        {"emptied", [&] { fs::resize_file(db, 0); }, "it is empty"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        try {
            connections.Get(db);
            ADD_FAILURE() << "the changed file was used";
        } catch (const DatabaseError& e) {
            const std::string message = e.what();
            // The opening bracket ties the match to the place where the reason starts. The loop
            // then makes sure that no other step's reason is quoted too; equal reasons are skipped
            // because the second step repeats the first one's.
            EXPECT_NE(message.find(std::string("(") + step.reason), std::string::npos) << message;
            for (const auto& other : steps) {
                if (std::string(other.reason) == step.reason) continue;
                EXPECT_EQ(message.find(other.reason), std::string::npos) << message;
            }
        }
    }
    // Refusals are thrown and not logged; the warning comes when a changed file is used again.
    EXPECT_TRUE(log.Entries().empty());

    // The blank copied over it: a valid database with the opened one's salt, written since.
    fs::copy_file(folder / BlankDb, db, fs::copy_options::overwrite_existing);
    connections.Get(db);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("(it has been written by another program"), std::string::npos)
        << log.Entries()[0].message;
    // Closing and opening again on request is not a change, so no second warning joins the log.
    connections.Close(db);
    connections.Get(db);
    EXPECT_EQ(log.Entries().size(), 1u);
}

}  // namespace
}  // namespace driftsort
