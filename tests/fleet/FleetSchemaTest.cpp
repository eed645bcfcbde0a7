// The fleet schema on a real server: made once and by one client at a time,
// its roles, and a results view that judges as the program's results query.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "FleetTestSupport.h"
#include "fleet/FleetSchema.h"
#include "fleet/FleetStore.h"
#include "fleet/RunRecord.h"
#include "fleet/pq/PqSession.h"
#include "reports/ComponentListLabels.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"
#include "store/SqlFunctions.h"

using namespace driftsort;
using namespace driftsort::test;
namespace fs = std::filesystem;

namespace {

// Stays false for the whole run, and at namespace scope it outlives the sessions it is handed to.
const std::atomic<bool> never{false};

std::unique_ptr<PqSession> Session(const PgDatabase& db)
{
    auto s =
        std::make_unique<PqSession>(PqSessionSettings{db.ConnInfo(), db.Server().passwordFile, "fleet test"}, never);
    s->Open();
    return s;
}

// A login role of the test's own in role, with its password in a file; dropped at the end.
class LoginRole {
public:
    // Roles belong to the whole PostgreSQL server and not to one database, so the name takes the
    // part of the database name after its last underscore and a random number. With a database
    // "t_ab12" and role "driftsort_reader" it could be "driftsort_reader_ab12417". The group role
    // must already exist, so the schema is upgraded before this is constructed.
    LoginRole(const PgDatabase& db, const std::string& role, const fs::path& folder)
        : db_(db), name_(role + "_" + db.Name().substr(db.Name().rfind('_') + 1) + std::to_string(std::rand() % 1000))
    {
        passwordFile_ = folder / (name_ + ".password");
        WriteText(passwordFile_, "pw-" + name_ + "\n");
        fs::permissions(passwordFile_, fs::perms::owner_read | fs::perms::owner_write);
        db.Connect()->Query("CREATE ROLE " + name_ + " LOGIN PASSWORD 'pw-" + name_ + "' IN ROLE " + role);
    }
    // Needs the database object, which is held only by reference: declare the PgDatabase first so
    // that it is destroyed last. An exception leaving a destructor would end the whole test
    // process, so a failed drop is swallowed.
    ~LoginRole()
    {
        try {
            db_.Connect()->Query("DROP ROLE IF EXISTS " + name_);
        } catch (const std::exception&) {
        }
    }
    // Opens a new session at each call, with the database's server settings but this role's user
    // and password file.
    std::unique_ptr<PqSession> Session() const
    {
        PgServer server = db_.Server();
        server.user = name_;
        auto s = std::make_unique<PqSession>(
            PqSessionSettings{server.ConnInfo(db_.Name()), passwordFile_, "fleet test"}, never);
        s->Open();
        return s;
    }

private:
    const PgDatabase& db_;
    std::string name_;
    fs::path passwordFile_;
};

// Station and start time are the same for each record, so tests tell their runs apart by the file
// name. Without a limit the working parameters stay unset; with one, the count in them is 768
// however many rows are given.
RunRecord Record(const std::string& file, std::optional<double> limit, const std::vector<Readings>& rows)
{
    RunRecord r{"alpha", file, "2024-05-01 10:15:00", {}, {}};
    if (limit) r.params = WorkingParameters{25, -45, 85, 768, *limit};
    for (const auto& row : rows)
        r.components.push_back({row.h, row.a, row.b, row.c});
    return r;
}

// Returns the SQLSTATE of a FleetError, or "none" if f succeeds, so an unexpected success shows up
// as a mismatch. Other exceptions pass through and fail the test. The 42501 expected below is
// PostgreSQL's code for insufficient privilege.
std::string ErrorState(const std::function<void()>& f)
{
    try {
        f();
    } catch (const FleetError& e) {
        return e.sqlState;
    }
    return "none";
}

}  // namespace

TEST(FleetSchemaTest, TheFirstUpgradeMakesTheSchemaAndALaterOneChangesNothing)
{
    PgDatabase db;
    auto session = Session(db);
    EXPECT_EQ(FleetSchemaVersion(*session), 0);
    EXPECT_EQ(UpgradeFleetSchema(*session), LatestFleetSchema());
    auto client = db.Connect();
    const auto before = client->Query("SELECT version, applied_at FROM driftsort.schema_version");
    // One row for each schema version, so an upgrade from nothing has recorded every step.
    ASSERT_EQ(before.size(), std::size_t(LatestFleetSchema()));

    auto again = Session(db);
    EXPECT_EQ(UpgradeFleetSchema(*again), LatestFleetSchema());
    // applied_at is compared too: a step that was run again would show a new time even if the
    // number of rows stayed the same.
    EXPECT_EQ(client->Query("SELECT version, applied_at FROM driftsort.schema_version"), before);
    EXPECT_EQ(client->Value("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'driftsort'"), "4");
}

TEST(FleetSchemaTest, ClientsUpgradingAtOnceTakeTurnsAndAllEndAtTheLatest)
{
    PgDatabase db;
    std::vector<std::thread> clients;
    // Starts at -1 so that a thread that failed cannot pass for one that upgraded. Each thread
    // writes only its own slot of the two vectors, which are not resized meanwhile, so no lock is
    // needed.
    std::vector<int> versions(4, -1);
    std::vector<std::string> errors(4);
    for (std::size_t i = 0; i < versions.size(); ++i)
        clients.emplace_back([&, i] {
            // An exception leaving a thread function would end the process; the text is kept and
            // shown with the failed check.
            try {
                auto session = Session(db);
                versions[i] = UpgradeFleetSchema(*session);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    for (auto& t : clients)
        t.join();
    for (std::size_t i = 0; i < versions.size(); ++i)
        EXPECT_EQ(versions[i], LatestFleetSchema()) << errors[i];
    // A step applied by two clients would have left more rows than there are versions.
    EXPECT_EQ(db.Connect()->Value("SELECT count(*) FROM driftsort.schema_version"),
              std::to_string(LatestFleetSchema()));
}

TEST(FleetSchemaTest, AReaderReadsAndCannotWriteAStationSendsAndCannotChange)
{
    TempFolder folder;
    PgDatabase db;
    auto owner = Session(db);
    UpgradeFleetSchema(*owner);
    const auto rows = SimulatedReadings(8, 1);
    ASSERT_TRUE(SendRun(*owner, Record("2024-05-01_101500.mdb", 11.2, rows)));

    LoginRole reader(db, "driftsort_reader", folder.Path());
    auto r = reader.Session();
    EXPECT_EQ(r->Execute("SELECT count(*) FROM driftsort.component_result").rows[0][0], SqlText("8"));
    EXPECT_EQ(r->Execute("SELECT count(*) FROM driftsort.run").rows[0][0], SqlText("1"));
    // Each refused statement runs in a session of its own, so an error in one cannot influence the
    // next.
    EXPECT_EQ(ErrorState([&] { SendRun(*reader.Session(), Record("2024-05-01_111500.mdb", 11.2, rows)); }), "42501");
    EXPECT_EQ(ErrorState([&] { reader.Session()->Execute("DELETE FROM driftsort.component"); }), "42501");
    EXPECT_EQ(ErrorState([&] { reader.Session()->Execute("UPDATE driftsort.run SET station = 'x'"); }), "42501");

    LoginRole station(db, "driftsort_station", folder.Path());
    // The same record that the reader was refused is accepted from a station.
    EXPECT_TRUE(SendRun(*station.Session(), Record("2024-05-01_111500.mdb", 11.2, rows)));
    EXPECT_EQ(ErrorState([&] { station.Session()->Execute("UPDATE driftsort.component SET a = 0"); }), "42501");
    EXPECT_EQ(ErrorState([&] { station.Session()->Execute("DELETE FROM driftsort.run"); }), "42501");
    // 8 components from the owner's run and 8 from the station's. The reader's refused run added
    // nothing, and the refused deletes removed nothing.
    EXPECT_EQ(db.Connect()->Value("SELECT count(*) FROM driftsort.component"), "16");
}

// The view's one-decimal drifts and verdicts are the results query's, case by case.
TEST(FleetSchemaTest, TheViewJudgesEachComponentAsTheResultsQueryDoes)
{
    struct Case {
        std::optional<double> a, b, c;
    };
    // Large enough for a difference to overflow: -big - big is -2e308, beyond the range of a
    // double, and becomes minus infinity. With 0 as the other reading the drift stays finite.
    const double big = 1e308;
    // Readings in the text form of the results, a ± 8000 mV range, halves,
    // decimal values just under a half, a missing reading, huge readings.
    const std::vector<Case> cases{{100, 110, 95},
                                  {100, 111.24, 100},
                                  {8000, 8000, 8000},
                                  {-7999.99, 7999.99, 0},
                                  {100, std::nullopt, 90},
                                  {std::nullopt, 1, 2},
                                  {0, -8.25, 16.049999999999955},
                                  {127.64, 138.89, 127.64},
                                  {100, 100.04, 99.96},
                                  {100, 100.05, 99.95},
                                  {0.15, 0.2, 0.1},
                                  {-0.04, 0, 0.04},
                                  {1.005, 2.01, 0.0049},
                                  {big, -big, 0},
                                  {-big, big, big},
                                  {1e15, 1e15 + 0.5, 3e14},
                                  {12345678901234.0, 24691357802468.25, 0},
                                  {-8000, 0, 0},
                                  {7999.95, 8000.04, 7999.9},
                                  {2.675, 3.725, 1.625},
                                  {11.2, 0, 22.4},
                                  {5e-324, -5e-324, 0}};
    TempFolder folder;
    PgDatabase db;
    auto session = Session(db);
    UpgradeFleetSchema(*session);
    DatabaseConnections connections(Password);
    // The limit changes the verdicts but not the drifts. At 0 only drifts that round to 0.0 can be
    // within it, as those of 100, 100.04 and 99.96 do; at 1e20 only the huge readings exceed it.
    for (const double limit : {11.2, 0.0, 0.05, 1e20}) {
        SCOPED_TRACE("L = " + std::to_string(limit));
        std::vector<Readings> rows;
        for (std::size_t i = 0; i < cases.size(); ++i)
            rows.push_back({std::int64_t(i + 1), cases[i].a, cases[i].b, cases[i].c});
        const std::string name = "L" + std::to_string(int(limit * 100)) + ".mdb";
        // The same rows take two ways from here: into a database file, which the program's query
        // reads, and to the server, where the view judges them.
        WriteRunFile(folder / name, rows, int(rows.size()));
        ASSERT_TRUE(SendRun(*session, Record(name, limit, rows)));

        ResultsDataset results(connections);
        connections.SetReadOnly(folder / name);
        results.SetConnection(folder / name);
        results.SetQueryText(BuildResultsSql(limit));
        results.Open();
        // Runs of earlier limits are still in the database, so the view is narrowed to this file.
        // The order by h lets row r here be compared with row r of the program's results.
        const auto view = db.Connect()->Query(
            "SELECT h, cz1, cz2, jy FROM driftsort.component_result WHERE file = $1 ORDER BY h", {name});
        ASSERT_EQ(view.size(), std::size_t(results.RecordCount()));
        for (int r = 0; r < results.RecordCount(); ++r) {
            SCOPED_TRACE("h = " + std::to_string(r + 1));
            // A null becomes an empty optional, the form in which the client returns an SQL NULL,
            // so a missing drift matches only a missing drift.
            auto text = [&](const char* field) {
                const Value& v = results.ValueAt(r, results.FieldIndex(field));
                return IsNull(v) ? std::optional<std::string>() : std::optional<std::string>(ValueText(v));
            };
            EXPECT_EQ(view[std::size_t(r)][1], text("cz1"));
            EXPECT_EQ(view[std::size_t(r)][2], text("cz2"));
            // Here a NULL verdict of the view is compared as empty text.
            EXPECT_EQ(view[std::size_t(r)][3].value_or(""), ValueText(results.ValueAt(r, results.FieldIndex("jy"))));
        }
        // The dataset is closed before the connection it reads from.
        results.Close();
        connections.Close(folder / name);
    }
}

// The decimal value to 15 significant digits, then a half away from zero.
TEST(FleetSchemaTest, TheOneDecimalDriftTextFollowsTheDecimalValueOfTheDouble)
{
    PgDatabase db;
    auto session = Session(db);
    UpgradeFleetSchema(*session);
    struct Case {
        double drift;
        const char* text;
    };
    // To 15 significant digits 16.049999999999955 is 16.0500000000000, and that half goes up to
    // 16.1; rounding the double directly would give 16.0. The sign survives rounding to zero, so
    // -0.04 gives "-0.0".
    const Case cases[] = {{-8.25, "-8.3"},
                          {16.049999999999955, "16.1"},
                          {11.25, "11.3"},
                          {0.05, "0.1"},
                          {-0.05, "-0.1"},
                          {3, "3.0"},
                          {0, "0.0"},
                          {-0.04, "-0.0"},
                          {12345678901234.25, "12345678901234.3"},
                          {1e20, "100000000000000000000.0"},
                          {1e-20, "0.0"},
                          {INFINITY, "INF"},
                          {-INFINITY, "-INF"}};
    auto client = db.Connect();
    for (const auto& c : cases)
        EXPECT_EQ(client->Value("SELECT driftsort.drift_text($1::double precision)", {FloatText(c.drift)}), c.text)
            << c.drift;
    // 1.7e308 - (-1.7e308) exceeds the range of a double. PostgreSQL's own subtraction reports an
    // error there, which would make the whole query on the view fail, so drift has to return an
    // infinity instead. The drift is the second argument minus the first, hence the plus sign here
    // and the minus sign below.
    EXPECT_EQ(client->Value("SELECT driftsort.drift_text(driftsort.drift(-1.7e308, 1.7e308))"), "INF");
    EXPECT_EQ(client->Value("SELECT driftsort.drift_text(driftsort.drift(1.7e308, -1.7e308))"), "-INF");
}

// Many drifts as a station's readings give them: the view's text is the program's.
TEST(FleetSchemaTest, TheViewsDriftTextIsTheProgramsForManyReadings)
{
    PgDatabase db;
    auto session = Session(db);
    UpgradeFleetSchema(*session);
    // A fixed seed, so that a difference found once can be found again.
    std::mt19937 random(20240501);
    // Hundredths from -8000.00 to 8000.00, and thousandths from -0.999 to 0.999.
    std::uniform_int_distribution<int> reading(-800000, 800000), fine(-999, 999);
    std::vector<std::optional<double>> as, bs;
    for (int i = 0; i < 20000; ++i) {
        // Two decimals mostly, as the host sends; some with three.
        const double a = reading(random) / 100.0;
        // Each fourth pair, starting with the first, lies less than 1 apart and has three
        // decimals, which gives small drifts near the rounding steps. In the others b is
        // independent of a.
        const double b = i % 4 ? reading(random) / 100.0 : a + fine(random) / 1000.0;
        as.push_back(a);
        bs.push_back(b);
    }
    // One query for all pairs instead of 20000. unnest with two arrays pairs them by position, and
    // the ordinality column keeps that order, so row i of the answer belongs to pair i.
    const auto rows = session->Execute(
        "SELECT driftsort.drift_text(driftsort.drift(a, b)) FROM unnest($1::double precision[], "
        "$2::double precision[]) WITH ORDINALITY AS t (a, b, n) ORDER BY n",
        {FloatArrayText(as), FloatArrayText(bs)});
    ASSERT_EQ(rows.rows.size(), as.size());
    int differ = 0;
    for (std::size_t i = 0; i < as.size(); ++i) {
        const auto program = FormatNumber(*bs[i] - *as[i], "0.0");
        // The counter rises only when the texts differ. The first ten differences are reported in
        // full; later ones are just counted, which keeps the output readable if the rule itself is
        // off.
        if (rows.rows[i][0] != program && ++differ <= 10)
            ADD_FAILURE() << "b - a of " << FloatText(*bs[i]) << " - " << FloatText(*as[i]) << ": the view gives "
                          << rows.rows[i][0].value_or("NULL") << ", the program " << program.value_or("NULL");
    }
    EXPECT_EQ(differ, 0);
}

TEST(FleetSchemaTest, TheViewPlacesComponentsOnTheBoardsAsTheLabelsDo)
{
    PgDatabase db;
    auto session = Session(db);
    UpgradeFleetSchema(*session);
    std::vector<Readings> rows;
    // Runs two past the 768 of a full run. Where the labels know no place for a component, the
    // view must give NULL for both board and position.
    for (int h = 1; h <= 770; ++h)
        rows.push_back({h, 1, 2, 3});
    ASSERT_TRUE(SendRun(*session, Record("2024-05-01_101500.mdb", 11.2, rows)));
    const auto view = db.Connect()->Query("SELECT h, board, position FROM driftsort.component_result ORDER BY h");
    ASSERT_EQ(view.size(), rows.size());
    for (const auto& row : view) {
        // The place is looked up by the h that the view returned, so each row is checked against
        // its own component.
        const auto place = BoardPositionOf(Value{std::int64_t(std::stoll(*row[0]))});
        EXPECT_EQ(row[1], place ? SqlText(std::to_string(place->board)) : std::nullopt) << *row[0];
        EXPECT_EQ(row[2], place ? SqlText(std::to_string(place->position)) : std::nullopt) << *row[0];
    }
}
