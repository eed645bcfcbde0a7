// The upload of kept runs, as the program runs it, against a real server:
// what arrives, what is never sent twice, and what happens while the server
// is down, killed mid-way or refuses the login.
#include <gtest/gtest.h>

#include <charconv>
#include <future>
#include <map>
#include <sstream>

#include "FleetTestSupport.h"
#include "fleet/FleetStore.h"
#include "fleet/FleetUploader.h"
#include "fleet/RunRecord.h"
#include "fleet/pq/PqSession.h"
#include "store/DatabaseConnections.h"
#include "store/RunFiles.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The text must hold a value; ServerReadings checks for NULL before it calls. from_chars reads
// "11.2" the same under every locale, and the check on end refuses text with anything left over,
// so "11.2x" fails the test instead of passing as 11.2. A failed check does not stop the caller,
// which gets what was parsed, or 0.
double Double(const std::optional<std::string>& text)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    EXPECT_TRUE(ec == std::errc{} && end == text->data() + text->size()) << *text;
    return v;
}

// The readings of a run on the server, as doubles read back exactly.
std::vector<Readings> ServerReadings(PgClient& client, const std::string& station, const std::string& file)
{
    std::vector<Readings> rows;
    for (const auto& row : client.Query("SELECT c.h, c.a, c.b, c.c FROM driftsort.component c JOIN driftsort.run r "
                                        "ON r.id = c.run_id WHERE r.station = $1 AND r.file = $2 ORDER BY c.h",
                                        {station, file})) {
        Readings r{std::stoll(*row[0]), {}, {}, {}};
        // A NULL column leaves the field empty, which is how a component without a reading looks
        // in the kept rows, so the two compare equal.
        if (row[1]) r.a = Double(row[1]);
        if (row[2]) r.b = Double(row[2]);
        if (row[3]) r.c = Double(row[3]);
        rows.push_back(r);
    }
    return rows;
}

// Pairs rows by position, so both sides must be in order of h: ServerReadings sorts by it and
// SimulatedReadings numbers from 1 upwards. The size check comes first and leaves this function
// when it fails, as server[i] could otherwise run past the end; the calling test goes on.
void ExpectSameReadings(const std::vector<Readings>& server, const std::vector<Readings>& kept)
{
    ASSERT_EQ(server.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE("h = " + std::to_string(kept[i].h));
        EXPECT_EQ(server[i].h, kept[i].h);
        // Equal as doubles, bit for bit, not only to some digits.
        EXPECT_EQ(server[i].a, kept[i].a);
        EXPECT_EQ(server[i].b, kept[i].b);
        EXPECT_EQ(server[i].c, kept[i].c);
    }
}

// Throws while the table does not exist, so a test that lets the uploader make the schema asks
// HasSchema first in the same condition. It counts the runs of all stations.
int RunCount(PgClient& client) { return std::stoi(client.Value("SELECT count(*) FROM driftsort.run")); }

// to_regclass gives NULL for an unknown name where a plain SELECT would fail, so this can be
// polled on an empty database. "t" is PostgreSQL's text for true.
bool HasSchema(PgClient& client) { return client.Value("SELECT to_regclass('driftsort.run') IS NOT NULL") == "t"; }

// Gives each test a fresh installation folder and a log. The uploaders are locals of the test
// bodies, so they are gone before the folder and the log they work with are destroyed.
class FleetUploadTest : public ::testing::Test {
protected:
    TempFolder folder;
    LockedLog log;

    void SetUp() override { MakeInstallation(folder.Path()); }

    // An empty passwordFile means the server's own file. extra is put straight after the
    // connection string, so it must begin with a space: " password=x" becomes a further setting
    // after the user.
    std::unique_ptr<FleetUploader> Uploader(const PgServer& server, const std::string& database,
                                            const std::string& station = "alpha", fs::path passwordFile = {},
                                            std::string extra = {})
    {
        const PqSessionSettings session{server.ConnInfo(database) + extra,
                                        passwordFile.empty() ? server.passwordFile : passwordFile, "fleet test"};
        return std::make_unique<FleetUploader>(FleetUploadContext{
            folder.Path(), Password, station,
            [session](const std::atomic<bool>& stop) { return MakePqSession(session, stop); }, log, 20ms, 200ms});
    }

    // Holds a lock that lets a run's row in but keeps its components waiting.
    static std::unique_ptr<PgClient> BlockComponents(const PgServer& server, const std::string& database)
    {
        // SHARE conflicts with the lock an INSERT takes but lets reads through, and driftsort.run
        // is not locked. The lock lasts until the returned client commits or closes its
        // connection, so the caller must hold on to it. The table must exist, hence MakeSchema
        // comes first.
        auto blocker = std::make_unique<PgClient>(server, database);
        blocker->Query("BEGIN");
        blocker->Query("LOCK TABLE driftsort.component IN SHARE MODE");
        return blocker;
    }

    // Each call is a transaction of its own, so polling sees fresh activity. The observer's own
    // statement also contains new_components, but it is not waiting for a lock and so is not
    // counted.
    static bool UploadWaitsForTheLock(PgClient& observer)
    {
        return observer.Value(
                   "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                   "AND query LIKE '%new_components%'") == "1";
    }

    static void MakeSchema(const PgServer& server, const std::string& database)
    {
        const std::atomic<bool> never{false};
        PqSession session({server.ConnInfo(database), server.passwordFile, "fleet test"}, never);
        session.Open();
        ASSERT_EQ(UpgradeFleetSchema(session), 1);
    }
};

}  // namespace

TEST_F(FleetUploadTest, EachKeptRunArrivesWithEveryReadingAsTheArchiveHoldsIt)
{
    PgDatabase db;
    const auto first = SimulatedReadings(768, 1);
    const auto beside = SimulatedReadings(64, 2);
    KeepRun(folder.Path(), "2024-05-01_101500.mdb", first, KeptParameters());
    WriteRunFile(folder / "DData-2024-05-02_080000.mdb", beside, 64);

    auto uploader = Uploader(db.Server(), db.Name());
    uploader->RunsChanged();
    auto client = db.Connect();
    // RunCount is asked only once HasSchema holds, since the uploader creates the table itself. A
    // run becomes visible together with its components, so the readings can be compared as soon as
    // the count is 2.
    ASSERT_TRUE(WaitUntil([&] { return HasSchema(*client) && RunCount(*client) == 2; })) << log.Text();

    ExpectSameReadings(ServerReadings(*client, "alpha", "2024-05-01_101500.mdb"), first);
    ExpectSameReadings(ServerReadings(*client, "alpha", "DData-2024-05-02_080000.mdb"), beside);
    const auto runs = client->Query(
        "SELECT file, run_time, components, max_component, diff_limit, room_temp, low_temp, high_temp "
        "FROM driftsort.run WHERE station = 'alpha' ORDER BY run_time");
    ASSERT_EQ(runs.size(), 2u);
    // KeptParameters gives 25, -45, 85, 768 and 11.2; they come back here as text, in the order of
    // the SELECT. The first 768 is the number of components sent, the second the kept parameter.
    EXPECT_EQ(runs[0],
              (PgRow{"2024-05-01_101500.mdb", "2024-05-01 10:15:00", "768", "768", "11.2", "25", "-45", "85"}));
    // Kept without a parameters file: the parameters are empty, the readings all there.
    EXPECT_EQ(runs[1], (PgRow{"DData-2024-05-02_080000.mdb", "2024-05-02 08:00:00", "64", std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_TRUE(log.Contains("sent run 2024-05-01_101500.mdb (768 components)")) << log.Text();
}

TEST_F(FleetUploadTest, ARunTheServerHoldsIsNeverSentAgain)
{
    PgDatabase db;
    const auto rows = SimulatedReadings(32, 3);
    KeepRun(folder.Path(), "2024-05-01_101500.mdb", rows, KeptParameters());
    auto client = db.Connect();
    {
        auto uploader = Uploader(db.Server(), db.Name());
        uploader->RunsChanged();
        ASSERT_TRUE(WaitUntil([&] { return HasSchema(*client) && RunCount(*client) == 1; })) << log.Text();
    }

    // Sent once more by hand: the server keeps what it has.
    const std::atomic<bool> never{false};
    PqSession session({db.ConnInfo(), db.Server().passwordFile, "fleet test"}, never);
    session.Open();
    std::vector<std::string> warnings;
    DatabaseConnections connections(Password);
    ArchivedRun kept{folder / "runs" / "2024-05-01_101500.mdb", "2024-05-01 10:15:00", 1};
    RunRecord record = ReadKeptRun(connections, kept, "alpha", warnings);
    // SimulatedReadings keeps a within -3000 to 3000, so 12345 cannot equal the kept reading by
    // chance.
    record.components[0].a = 12345;  // a different reading would show if it were taken
    // SendRun returns false when the server already holds this station and file. The readings are
    // compared as well, since the answer alone would not show an overwritten row.
    EXPECT_FALSE(SendRun(session, record));
    ExpectSameReadings(ServerReadings(*client, "alpha", "2024-05-01_101500.mdb"), rows);

    // A restart finds the first run on the server and sends only the new one.
    const std::size_t sentBefore = log.Count("sent run ");
    KeepRun(folder.Path(), "2024-05-01_111500.mdb", SimulatedReadings(32, 4), KeptParameters());
    auto restarted = Uploader(db.Server(), db.Name());
    restarted->RunsChanged();
    ASSERT_TRUE(WaitUntil([&] { return RunCount(*client) == 2; })) << log.Text();
    // Stopped before counting, so that no later line can change the number. Two runs of 32
    // components make the 64 rows below; a second copy of the first run would make 96.
    restarted->Stop();
    EXPECT_EQ(log.Count("sent run "), sentBefore + 1) << log.Text();
    EXPECT_EQ(client->Value("SELECT count(*) FROM driftsort.component"), "64");
}

TEST_F(FleetUploadTest, TheSameRunNamesOfTwoStationsAreTwoRuns)
{
    PgDatabase db;
    // Both uploaders read this one file from the same folder, so it is the station alone that
    // tells the two runs apart.
    KeepRun(folder.Path(), "2024-05-01_101500.mdb", SimulatedReadings(16, 5), std::nullopt);
    auto client = db.Connect();
    auto east = Uploader(db.Server(), db.Name(), "east");
    auto west = Uploader(db.Server(), db.Name(), "west");
    east->RunsChanged();
    west->RunsChanged();
    ASSERT_TRUE(WaitUntil([&] { return HasSchema(*client) && RunCount(*client) == 2; })) << log.Text();
    EXPECT_EQ(client->Query("SELECT station FROM driftsort.run ORDER BY station"),
              (std::vector<PgRow>{{"east"}, {"west"}}));
}

TEST_F(FleetUploadTest, AServerThatIsDownGetsTheRunOnceItIsBack)
{
    if (!OwnPgServersAvailable()) GTEST_SKIP() << "stopping a server needs a server of the test's own (POSIX)";
    // The server is declared before the database, so it is destroyed last and the database can
    // still be dropped. Making the database needs a running server, so Stop comes after it.
    OwnPgServer server;
    PgDatabase db(server.Server());
    server.Stop();
    const auto rows = SimulatedReadings(48, 6);
    KeepRun(folder.Path(), "2024-05-01_101500.mdb", rows, KeptParameters());
    auto uploader = Uploader(server.Server(), db.Name());
    uploader->RunsChanged();
    ASSERT_TRUE(WaitUntil([&] { return log.Contains("are not sent to the fleet server"); })) << log.Text();
    // libpq's reason runs over two lines; the log keeps one line an entry.
    std::istringstream lines(log.Text());
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("info [", 0) == 0 || line.rfind("warning [", 0) == 0 || line.rfind("error [", 0) == 0)
            << line;
    // libpq indents its second line with a tab, which must go along with the line break.
    EXPECT_EQ(log.Text().find('\t'), std::string::npos) << log.Text();

    server.Start();
    auto client = db.Connect();
    ASSERT_TRUE(WaitUntil([&] { return HasSchema(*client) && RunCount(*client) == 1; })) << log.Text();
    ExpectSameReadings(ServerReadings(*client, "alpha", "2024-05-01_101500.mdb"), rows);
    EXPECT_TRUE(WaitUntil([&] { return log.Contains("the fleet server took the runs after"); })) << log.Text();
    EXPECT_TRUE(fs::exists(folder / "runs" / "2024-05-01_101500.mdb"));
}

TEST_F(FleetUploadTest, AServerKilledDuringAnUploadShowsNoHalfRunAndGetsItWhole)
{
    if (!OwnPgServersAvailable()) GTEST_SKIP() << "stopping a server needs a server of the test's own (POSIX)";
    OwnPgServer server;
    PgDatabase db(server.Server());
    MakeSchema(server.Server(), db.Name());
    // The order matters: the schema must exist before its table can be locked, and the lock must
    // be held before RunsChanged, or the upload could finish before the kill.
    auto blocker = BlockComponents(server.Server(), db.Name());
    auto observer = db.Connect();
    const auto rows = SimulatedReadings(768, 7);
    KeepRun(folder.Path(), "2024-05-01_101500.mdb", rows, KeptParameters());
    auto uploader = Uploader(server.Server(), db.Name());
    uploader->RunsChanged();
    ASSERT_TRUE(WaitUntil([&] { return UploadWaitsForTheLock(*observer); })) << log.Text();
    // The run's row is in, its components not: nobody else sees any of it.
    EXPECT_EQ(RunCount(*observer), 0);

    server.Kill();
    // Both connections died with the server and cannot be used again. The lock went with it too,
    // so nothing holds back the next attempt.
    blocker.reset();
    observer.reset();
    server.Start();
    auto client = db.Connect();
    ASSERT_TRUE(WaitUntil([&] { return RunCount(*client) == 1; })) << log.Text();
    EXPECT_EQ(client->Value("SELECT components FROM driftsort.run"), "768");
    ExpectSameReadings(ServerReadings(*client, "alpha", "2024-05-01_101500.mdb"), rows);
}

TEST_F(FleetUploadTest, StopEndsARoundThatWaitsForTheServerAndLeavesNothingThere)
{
    PgDatabase db;
    MakeSchema(db.Server(), db.Name());
    auto blocker = BlockComponents(db.Server(), db.Name());
    auto observer = db.Connect();
    KeepRun(folder.Path(), "2024-05-01_101500.mdb", SimulatedReadings(16, 8), std::nullopt);
    auto uploader = Uploader(db.Server(), db.Name());
    uploader->RunsChanged();
    ASSERT_TRUE(WaitUntil([&] { return UploadWaitsForTheLock(*observer); })) << log.Text();

    // The lock is still held, so Stop can return within the 20 seconds only by giving up the
    // statement that waits for it.
    auto stopped = std::async(std::launch::async, [&] { uploader->Stop(); });
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
    // The server process behind the abandoned statement may still be queued for the lock;
    // releasing it lets that process go on and notice that its client has left.
    blocker->Query("COMMIT");
    // The abandoned statement is rolled back once the server sees the connection gone.
    EXPECT_TRUE(WaitUntil([&] { return !UploadWaitsForTheLock(*observer); }));
    EXPECT_EQ(RunCount(*observer), 0);
}

TEST_F(FleetUploadTest, AWrongPasswordIsLoggedWithoutItAndTheRunWaitsForTheRightOne)
{
    PgDatabase db;
    const std::string wrong = "Wr0ng-Secret-Word";
    const fs::path passwordFile = folder / "fleet-password";
    WriteText(passwordFile, wrong + "\n");
    fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
    KeepRun(folder.Path(), "2024-05-01_101500.mdb", SimulatedReadings(16, 9), std::nullopt);
    auto uploader = Uploader(db.Server(), db.Name(), "alpha", passwordFile);
    uploader->RunsChanged();
    ASSERT_TRUE(WaitUntil([&] { return log.Contains("password authentication failed"); })) << log.Text();
    EXPECT_FALSE(log.Contains(wrong)) << log.Text();
    EXPECT_TRUE(fs::exists(folder / "runs" / "2024-05-01_101500.mdb"));

    // The file is read at each attempt: the right password lets the run through.
    WriteText(passwordFile, ReadFirstLine(db.Server().passwordFile) + "\n");
    auto client = db.Connect();
    ASSERT_TRUE(WaitUntil([&] { return HasSchema(*client) && RunCount(*client) == 1; })) << log.Text();
    EXPECT_FALSE(log.Contains(ReadFirstLine(db.Server().passwordFile)));
}

TEST_F(FleetUploadTest, APasswordInTheServerSettingIsNeverUsedNorWritten)
{
    PgDatabase db;
    KeepRun(folder.Path(), "2024-05-01_101500.mdb", SimulatedReadings(16, 10), std::nullopt);
    const std::string inline_ = ReadFirstLine(db.Server().passwordFile);
    // The inline password is the right one and the file does not exist, so a schema on the server
    // could only come from a login with the inline password.
    auto uploader = Uploader(db.Server(), db.Name(), "alpha", folder / "no-such-file", " password=" + inline_);
    uploader->RunsChanged();
    ASSERT_TRUE(WaitUntil([&] { return log.Contains("holds a password"); })) << log.Text();
    EXPECT_FALSE(log.Contains(inline_)) << log.Text();
    uploader->Stop();
    auto client = db.Connect();
    EXPECT_FALSE(HasSchema(*client));
}

TEST_F(FleetUploadTest, ARunThatCannotBeReadIsNamedAndTheOthersAreSent)
{
    PgDatabase db;
    fs::create_directories(folder / "runs");
    WriteText(folder / "runs" / "2024-05-01_101500.mdb", std::string(4096, 'x'));
    KeepRun(folder.Path(), "2024-05-01_111500.mdb", SimulatedReadings(16, 11), std::nullopt);
    auto uploader = Uploader(db.Server(), db.Name());
    uploader->RunsChanged();
    auto client = db.Connect();
    ASSERT_TRUE(WaitUntil([&] { return HasSchema(*client) && RunCount(*client) == 1; })) << log.Text();
    EXPECT_EQ(client->Value("SELECT file FROM driftsort.run"), "2024-05-01_111500.mdb");
    EXPECT_TRUE(WaitUntil([&] { return log.Contains("run 2024-05-01_101500.mdb is not sent"); })) << log.Text();
    EXPECT_TRUE(fs::exists(folder / "runs" / "2024-05-01_101500.mdb"));
}

TEST_F(FleetUploadTest, ARunTheServerRefusesIsNamedOnceAndTheOthersAreSent)
{
    PgDatabase db;
    // A name of digits that is no time of any clock.
    KeepRun(folder.Path(), "2024-13-45_101500.mdb", SimulatedReadings(16, 12), std::nullopt);
    KeepRun(folder.Path(), "2024-05-01_111500.mdb", SimulatedReadings(16, 13), std::nullopt);
    auto uploader = Uploader(db.Server(), db.Name());
    uploader->RunsChanged();
    auto client = db.Connect();
    ASSERT_TRUE(WaitUntil([&] { return log.Contains("the fleet server refuses run 2024-13-45_101500.mdb"); }))
        << log.Text();
    // By the time a run is refused the schema is in place, so RunCount is asked here without
    // HasSchema.
    ASSERT_TRUE(WaitUntil([&] { return RunCount(*client) == 1; })) << log.Text();
    EXPECT_EQ(client->Value("SELECT file FROM driftsort.run"), "2024-05-01_111500.mdb");

    // A later round (after the next code "2") leaves it out.
    KeepRun(folder.Path(), "2024-05-01_121500.mdb", SimulatedReadings(16, 14), std::nullopt);
    uploader->RunsChanged();
    ASSERT_TRUE(WaitUntil([&] { return RunCount(*client) == 2; })) << log.Text();
    // The same uploader runs the second round and remembers the refusal: the two rows are the
    // 11:15 and 12:15 runs, and the log still names the refused one once.
    EXPECT_EQ(log.Count("the fleet server refuses run"), 1u) << log.Text();
}
