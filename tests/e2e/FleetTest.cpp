// The installed program with a [fleet] section: host-simulator runs that code
// "2" keeps reach the fleet server as kept, while the server is there, down
// or refusing the login, and the fleet tool reports them as the results
// tool does.
#include <gtest/gtest.h>
#include <QDBusMessage>
#include <QProcess>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "BusProgram.h"
#include "DataPassword.h"
#include "PgTestServer.h"
#include "SameLines.h"
#include "common/NumberText.h"
#include "common/Verdicts.h"
#include "reports/ComponentListLabels.h"
#include "store/Database.h"
#include "store/RunFiles.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct Output {
    int exitCode = -1;
    std::string out, err;
};

// Starts the tool by its full path in the installation's folder and without a shell, so an
// argument that holds blanks arrives whole. The two output channels stay apart: callers parse or
// compare out, and print err when the exit code is not 0.
Output RunInstalled(const Installation& inst, const std::string& tool, const QStringList& args)
{
    QProcess p;
    p.start(QString::fromStdString((inst.Folder() / tool).string()), args);
    if (!p.waitForFinished(60000)) p.kill();
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// Appends, so the settings the installation already has stay in place. The stream closes when the
// function returns, so the section is on disk for a Program started afterwards; each test calls
// this before its Program starts. The password file goes in by path.
void AddFleetSection(Installation& inst, const PgServer& server, const std::string& database,
                     const std::string& station, const fs::path& passwordFile)
{
    std::ofstream ini(inst.File("installation.ini"), std::ios::app);
    ini << "[fleet]\nServer=" << server.ConnInfo(database) << "\nPasswordFile=" << passwordFile.string()
        << "\nStation=" << station << "\n";
}

// Splits at every comma and knows no quoting. An empty cell in the middle is kept, one at the very
// end is not: "a,,b" gives three cells, "a,b," gives two. Callers therefore check the row's size
// before they index into it.
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ','))
        cells.push_back(cell);
    return cells;
}

// Drops the first line unread. A line break at the end of the text adds no row, but an empty line
// in between gives a row without cells.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv)
{
    std::vector<std::vector<std::string>> rows;
    std::stringstream in(csv);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        // getline leaves the CR of a CRLF line end in place; it would stay on the last cell and
        // spoil text comparisons such as that of the percentage in YieldRows.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        rows.push_back(Cells(line));
    }
    return rows;
}

// With the error code overload a missing runs folder gives an empty list instead of an exception,
// so callers see it as a wrong count. A directory is listed in no fixed order, hence the sort.
std::vector<fs::path> KeptFiles(const Installation& inst)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(inst.Folder() / "runs", ec))
        if (e.path().extension() == ".mdb") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

using Row = std::array<std::optional<double>, 3>;

// Maps h to its three readings in the same shape as ServerRows, so a test can compare the two maps
// directly. The file is opened read-only, as a test may call this while the program still runs.
std::map<std::int64_t, Row> ArchiveRows(const fs::path& file)
{
    std::map<std::int64_t, Row> rows;
    auto db = Database::Open(file, Password, Access::ReadOnly);
    Statement s = db->Prepare("SELECT h, a, b, c FROM xxx ORDER BY h");
    while (s.Step()) {
        Row r;
        for (int i = 0; i < 3; ++i) {
            const Value v = s.Column(i + 1);
            // A reading may come back as a real or as an integer; both become double, so a stored
            // 10 equals 10.0. Anything else leaves the entry empty, which keeps a missing reading
            // apart from a reading of 0.
            if (const auto* d = std::get_if<double>(&v)) r[std::size_t(i)] = *d;
            if (const auto* n = std::get_if<std::int64_t>(&v)) r[std::size_t(i)] = double(*n);
        }
        rows[std::get<std::int64_t>(s.Column(0))] = r;
    }
    return rows;
}

// Needs both station and file to pick a run. A NULL stays an empty entry, as in ArchiveRows, so a
// reading missing on both sides counts as equal.
std::map<std::int64_t, Row> ServerRows(PgClient& client, const std::string& station, const std::string& file)
{
    std::map<std::int64_t, Row> rows;
    for (const auto& row : client.Query("SELECT c.h, c.a, c.b, c.c FROM driftsort.component c JOIN driftsort.run r "
                                        "ON r.id = c.run_id WHERE r.station = $1 AND r.file = $2",
                                        {station, file})) {
        Row r;
        for (std::size_t i = 0; i < 3; ++i) {
            if (!row[i + 1]) continue;
            double v = 0;
            // from_chars takes a point as the decimal mark whatever the locale is, which suits the
            // text form of the server's numbers.
            std::from_chars(row[i + 1]->data(), row[i + 1]->data() + row[i + 1]->size(), v);
            r[i] = v;
        }
        rows[std::stoll(*row[0])] = r;
    }
    return rows;
}

int Runs(PgClient& client, const std::string& station)
{
    // to_regclass gives NULL for a table that does not exist, where a plain count would raise an
    // error. Tests can thus poll from before the first run is sent, and get 0 until the table is
    // there.
    if (client.Value("SELECT to_regclass('driftsort.run') IS NOT NULL") != "t") return 0;
    return std::stoi(client.Value("SELECT count(*) FROM driftsort.run WHERE station = $1", {station}));
}

struct Tally {
    int judged = 0, passed = 0, failed = 0;
    // Lets whole maps of tallies be compared with one EXPECT_EQ in ExpectYield.
    bool operator==(const Tally&) const = default;
};

// Per key, the verdicts driftsort-results gives for a kept run.
template <typename Key>
void Count(const std::string& resultsCsv, std::map<std::string, Tally>& tally, Key key)
{
    // Adds to what tally already holds, so one map can gather several runs, as the test with two
    // stations does.
    for (const auto& row : CsvRows(resultsCsv)) {
        if (row.size() < 7) continue;
        const std::string k = key(std::stoll(row[0]));
        // An empty key leaves the row out of the count.
        if (k.empty()) continue;
        Tally& t = tally[k];
        // Each comparison adds 1 or 0. A row with neither verdict adds nothing to the three
        // counts, though its key still gets an entry.
        t.judged += row[6] == PassVerdict || row[6] == FailVerdict;
        t.passed += row[6] == PassVerdict;
        t.failed += row[6] == FailVerdict;
    }
}

// What driftsort-fleet yield printed, per key; each yield checked against its counts.
std::map<std::string, Tally> YieldRows(const std::string& csv)
{
    std::map<std::string, Tally> tally;
    for (const auto& row : CsvRows(csv)) {
        EXPECT_EQ(row.size(), 6u) << csv;
        // The expectation above only records the failure and goes on, so a row of the wrong size
        // has to be skipped before its cells are read.
        if (row.size() != 6) continue;
        const Tally t{std::stoi(row[2]), std::stoi(row[3]), std::stoi(row[4])};
        char percent[32];
        // The factor 100.0 makes this a floating-point division; with integers the fraction would
        // be lost. 125 passed of 128 judged is 97.65625 and must be printed as "97.66".
        std::snprintf(percent, sizeof percent, "%.2f", 100.0 * t.passed / t.judged);
        EXPECT_EQ(row[5], percent) << csv;
        tally[row[0]] = t;
    }
    return tally;
}

// driftsort-fleet yield --by by --limit 11.2 on the server of inst gives the counts expected.
void ExpectYield(const Installation& inst, const char* by, const std::map<std::string, Tally>& expected)
{
    // The limit has to be the one the callers gave driftsort-results for the expected counts, or
    // the verdicts could differ for reasons that have nothing to do with the server.
    const auto yield = RunInstalled(
        inst, "driftsort-fleet",
        {"--installation", QString::fromStdString(inst.Folder().string()), "yield", "--by", by, "--limit", "11.2"});
    ASSERT_EQ(yield.exitCode, 0) << yield.err;
    EXPECT_EQ(YieldRows(yield.out), expected) << yield.out;
}

class FleetTest : public ::testing::Test {
protected:
    // Shared between tests, so a test that uses it works in a PgDatabase of its own and passes
    // that name to AddFleetSection.
    PgServer server = SharedPgServer();

    static void Reset(Program& program)
    {
        ASSERT_EQ(program.Poke("shua", "2").type(), QDBusMessage::ReplyMessage);
        // Code 2 is taken once shua reads "0" again. That says nothing about the fleet server:
        // tests wait separately for the run to arrive or for a line in the log.
        ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 10s));
    }
};

}  // namespace

TEST_F(FleetTest, AHostRunKeptByCodeTwoArrivesAsKeptAndTheFleetToolJudgesItAsTheResultsToolDoes)
{
    PgDatabase db(server);
    PrivateBus bus;
    Installation inst;
    AddFleetSection(inst, server, db.Name(), "alpha", server.passwordFile);
    auto client = db.Connect();
    {
        Program program(inst, bus);
        ASSERT_TRUE(program.Start());
        const auto failed = PlayHostRun(inst, bus, {"--seed", "7", "--quiet"});
        ASSERT_FALSE(failed) << *failed;
        Reset(program);
        // The run must have arrived before code 8 ends the program, otherwise the restart below
        // could be the one that sends it.
        ASSERT_TRUE(WaitFor([&] { return Runs(*client, "alpha") == 1; }, 60s)) << inst.Log();
        ASSERT_EQ(program.Poke("shua", "8").type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(program.WaitForExit());
    }
    const auto kept = KeptFiles(inst);
    ASSERT_EQ(kept.size(), 1u);
    const std::string file = kept[0].filename().string();
    const auto archived = ArchiveRows(kept[0]);
    ASSERT_EQ(archived.size(), 768u);
    // The doubles are compared without tolerance: each reading must reach the server unchanged.
    EXPECT_EQ(ServerRows(*client, "alpha", file), archived);
    // Needs no WHERE, as this database holds just the one run sent here.
    EXPECT_EQ(client->Value("SELECT components FROM driftsort.run"), "768");
    // The working parameters code 2 kept beside the run.
    std::string problem;
    const auto params = ReadRunParameters(kept[0], problem);
    ASSERT_TRUE(params) << problem;
    // Compared as text, so the server's form of each number must match what NumberText writes.
    EXPECT_EQ(client->Query("SELECT max_component, diff_limit, room_temp, low_temp, high_temp FROM driftsort.run"),
              (std::vector<PgRow>{{std::to_string(params->MaxComponent), NumberText(params->DiffLimit),
                                   NumberText(params->RoomTemp), NumberText(params->LowTemp),
                                   NumberText(params->HighTemp)}}));
    EXPECT_NE(inst.Log().find("sent run " + file + " (768 components)"), std::string::npos) << inst.Log();

    // A restart finds the run on the server and sends it no more.
    {
        Program program(inst, bus);
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string log = inst.Log();
                std::size_t n = 0;
                for (auto at = log.find("connected to the fleet server"); at != std::string::npos;
                     at = log.find("connected to the fleet server", at + 1))
                    ++n;
                // The log goes on across restarts and still holds the first program's line.
                // Waiting for one line would succeed at once; the second belongs to the restarted
                // program.
                return n == 2;
            },
            30s))
            << inst.Log();
        // Its round ends with its connection.
        ASSERT_TRUE(WaitFor(
            [&] {
                // Once the connection is gone, a second copy of the run would already be in the
                // tables, so the counts below are conclusive. The wait above must come first, as
                // there are also no connections before the program has made its own.
                return client->Value(
                           "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'DriftSort alpha'") == "0";
            },
            30s));
    }
    EXPECT_EQ(Runs(*client, "alpha"), 1);
    EXPECT_EQ(client->Value("SELECT count(*) FROM driftsort.component"), "768");

    // The server's view of the run, in the results tool's own form.
    const auto results =
        RunInstalled(inst, "driftsort-results", {"--limit", "11.2", QString::fromStdString(kept[0].string())});
    ASSERT_EQ(results.exitCode, 0) << results.err;
    const auto exported = RunInstalled(inst, "driftsort-fleet",
                                       {"--installation", QString::fromStdString(inst.Folder().string()), "export",
                                        QString::fromStdString("alpha/" + file), "--limit", "11.2"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_TRUE(SameLines(exported.out, results.out));

    // The yield of each board, counted from the results tool's verdicts.
    std::map<std::string, Tally> expected;
    Count(results.out, expected, [](std::int64_t h) {
        // An h without a board position gives an empty key, which Count skips.
        const auto place = BoardPositionOf(Value{h});
        return place ? std::to_string(place->board) : std::string();
    });
    // Checked before the comparison, so that an empty map cannot pass by matching an empty yield.
    ASSERT_EQ(expected.size(), 6u);
    ExpectYield(inst, "board", expected);
}

TEST_F(FleetTest, TwoStationsSendTheirRunsAtOnce)
{
    PgDatabase db(server);
    // A bus name has one owner at a time and both programs serve the same names, so each station
    // needs its own bus.
    PrivateBus eastBus, westBus;
    Installation east, west;
    AddFleetSection(east, server, db.Name(), "east", server.passwordFile);
    AddFleetSection(west, server, db.Name(), "west", server.passwordFile);
    Program eastProgram(east, eastBus), westProgram(west, westBus);
    ASSERT_TRUE(eastProgram.Start());
    ASSERT_TRUE(westProgram.Start());
    // Both hosts play their runs side by side.
    QProcess eastSim, westSim;
    // The tuples hold pointers because the objects themselves must be used in place; the loop
    // copies only the pointers.
    for (auto [sim, inst, bus, seed] :
         {std::tuple{&eastSim, &east, &eastBus, "11"}, std::tuple{&westSim, &west, &westBus, "12"}}) {
        // The simulators are started directly rather than through PlayHostRun, so that the second
        // need not wait for the first. Each finds its station's bus through its own environment.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->Address());
        sim->setProcessEnvironment(env);
        sim->start(QString::fromStdString((inst->Folder() / "driftsort-hostsim").string()),
                   {"--seed", seed, "--components", "160", "--quiet"});
    }
    ASSERT_TRUE(WaitFor(
        [&] { return eastSim.state() == QProcess::NotRunning && westSim.state() == QProcess::NotRunning; }, 120s));
    ASSERT_EQ(eastSim.exitCode(), 0) << eastSim.readAllStandardError().toStdString();
    ASSERT_EQ(westSim.exitCode(), 0) << westSim.readAllStandardError().toStdString();
    ASSERT_EQ(eastProgram.Poke("shua", "2").type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(westProgram.Poke("shua", "2").type(), QDBusMessage::ReplyMessage);
    auto client = db.Connect();
    ASSERT_TRUE(WaitFor([&] { return Runs(*client, "east") == 1 && Runs(*client, "west") == 1; }, 60s))
        << east.Log() << west.Log();

    std::map<std::string, Tally> expected;
    for (auto [inst, station] : {std::pair{&east, "east"}, std::pair{&west, "west"}}) {
        const auto kept = KeptFiles(*inst);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ServerRows(*client, station, kept[0].filename().string()), ArchiveRows(kept[0]));
        const auto results =
            RunInstalled(*inst, "driftsort-results", {"--limit", "11.2", QString::fromStdString(kept[0].string())});
        ASSERT_EQ(results.exitCode, 0) << results.err;
        // The key is the same for every row, so all of a station's components land in one tally.
        Count(results.out, expected, [station = std::string(station)](std::int64_t) { return station; });
    }
    // Asked through east's installation alone: both stations write to the same database, so its
    // tool must report west's run too.
    ExpectYield(east, "station", expected);
}

TEST_F(FleetTest, ARunKeptWhileTheServerIsDownArrivesOnceAfterARestart)
{
    // A server of its own, since stopping the shared one would take it away from other tests. The
    // database is created before the stop, while the server can still answer.
    OwnPgServer own;
    PgDatabase db(own.Server());
    own.Stop();
    PrivateBus bus;
    Installation inst;
    AddFleetSection(inst, own.Server(), db.Name(), "alpha", own.Server().passwordFile);
    {
        Program program(inst, bus);
        ASSERT_TRUE(program.Start());
        const auto failed = PlayHostRun(inst, bus, {"--seed", "3", "--components", "32", "--quiet"});
        ASSERT_FALSE(failed) << *failed;
        Reset(program);
        // Shows that the program has tried and failed to send before it is ended.
        ASSERT_TRUE(
            WaitFor([&] { return inst.Log().find("are not sent to the fleet server") != std::string::npos; }, 30s))
            << inst.Log();
        // The poll goes on meanwhile.
        ASSERT_EQ(program.Poke("shua", "3").type(), QDBusMessage::ReplyMessage);
        // Code 3 must be taken within 5 s although the run cannot be sent.
        ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
        ASSERT_EQ(program.Poke("shua", "8").type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(program.WaitForExit());
    }
    own.Start();
    Program restarted(inst, bus);
    ASSERT_TRUE(restarted.Start());
    auto client = db.Connect();
    // Exactly one: a run sent twice as two entries would fail here.
    ASSERT_TRUE(WaitFor([&] { return Runs(*client, "alpha") == 1; }, 60s)) << inst.Log();
    const auto kept = KeptFiles(inst);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ServerRows(*client, "alpha", kept[0].filename().string()), ArchiveRows(kept[0]));
}

TEST_F(FleetTest, AWrongPasswordIsLoggedWithoutItAndLeavesThePollAndTheRunAlone)
{
    PgDatabase db(server);
    PrivateBus bus;
    Installation inst;
    const std::string wrong = "Not-The-Fleet-Password-4711";
    const fs::path passwordFile = inst.File("fleet-password");
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // rights are narrowed.
    std::ofstream(passwordFile) << wrong << "\n";
    fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
    AddFleetSection(inst, server, db.Name(), "alpha", passwordFile);
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    const auto failed = PlayHostRun(inst, bus, {"--seed", "5", "--components", "32", "--quiet"});
    ASSERT_FALSE(failed) << *failed;
    Reset(program);
    // This is PostgreSQL's own refusal. Waiting for it proves that the login was tried; only then
    // do the searches below for the password mean anything.
    ASSERT_TRUE(WaitFor([&] { return inst.Log().find("password authentication failed") != std::string::npos; }, 30s))
        << inst.Log();
    EXPECT_EQ(inst.Log().find(wrong), std::string::npos) << inst.Log();
    EXPECT_EQ(program.Output().toStdString().find(wrong), std::string::npos);
    ASSERT_EQ(KeptFiles(inst).size(), 1u);
    // The archive has a row for each of the 768 components, although only 32 were played.
    EXPECT_EQ(ArchiveRows(KeptFiles(inst)[0]).size(), 768u);

    // Batches are stored as ever.
    ASSERT_EQ(program.Poke("sss", "768,11.2,25,-45,85").type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(program.Poke("ddd", "25,1,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25").type(),
              QDBusMessage::ReplyMessage);
    ASSERT_EQ(program.Poke("shua", "1").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    const auto rows = ArchiveRows(inst.File("DData.mdb"));
    // The batch reads 25, then batch number 1, then sixteen readings from 10 to 25. The 25 matches
    // the third field of sss and fills the first reading column, for h 1 to 16.
    EXPECT_EQ(rows.at(1)[0], 10.0);
    EXPECT_EQ(rows.at(16)[0], 25.0);
    EXPECT_TRUE(program.Running());
    auto client = db.Connect();
    // The client logs in with the right password, so 0 means that nothing was stored rather than
    // that nothing could be read.
    EXPECT_EQ(Runs(*client, "alpha"), 0);
}
