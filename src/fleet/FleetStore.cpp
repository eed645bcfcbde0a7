/*
 * Reads and writes the driftsort schema of a PostgreSQL server through an SqlSession. The version
 * is asked from the server, missing schema steps are run, the files stored for a station are read,
 * and a run goes out as one statement with text parameters. RunsOnServer and SendRun need the
 * driftsort tables, so UpgradeFleetSchema has to come before them. The two writing functions open
 * their own transaction and close the session when it fails, so a caller has to open the session
 * again before going on.
 */
#include "fleet/FleetStore.h"

#include <charconv>
#include <cmath>

#include "fleet/FleetSchema.h"
#include "fleet/RunRecord.h"

namespace driftsort {

namespace {

// Any 64-bit number of our own: the clients that upgrade the schema take it
// in turn.
constexpr const char* UpgradeLock = "SELECT pg_advisory_xact_lock(7305428110342217216)";

long long IntegerOf(const SqlRows& rows, const char* what)
{
    // An empty answer and a NULL are refused here, since the dereference below needs a value.
    if (rows.rows.size() != 1 || rows.rows[0].empty() || !rows.rows[0][0])
        throw FleetError(std::string("the server gave no ") + what);
    return std::stoll(*rows.rows[0][0]);
}

}  // namespace

std::string FloatText(double value)
{
    // to_chars would write nan and inf, so the special values are spelled out in the form the
    // header promises.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    // to_chars ignores the locale, so the decimal mark stays a point; a comma would split the
    // number in two inside an array literal. It writes no closing zero byte, hence the string is
    // built up to end.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

std::string FloatArrayText(const std::vector<std::optional<double>>& values)
{
    // An empty list gives {}, and 1.5 followed by an empty value gives {1.5,NULL}. The NULL has to
    // stay unquoted to be read as a null element.
    std::string text = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text += ',';
        text += values[i] ? FloatText(*values[i]) : "NULL";
    }
    return text + "}";
}

int FleetSchemaVersion(SqlSession& session)
{
    // From the catalog's rows, not its cache: another client may have made the table a moment ago.
    const auto exists = session.Execute(
        "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = 'driftsort' AND c.relname = 'schema_version')");
    // Without the table the next query would fail, and a failed Execute closes the session, so the
    // missing table is answered with 0 here. A table without rows gives 0 too, through coalesce.
    if (exists.rows.size() != 1 || exists.rows[0].empty() || exists.rows[0][0] != SqlText("t")) return 0;
    return int(
        IntegerOf(session.Execute("SELECT coalesce(max(version), 0) FROM driftsort.schema_version"), "schema version"));
}

int UpgradeFleetSchema(SqlSession& session)
{
    // This first look takes no lock, so a server that is up to date costs no transaction.
    if (const int version = FleetSchemaVersion(session); version >= LatestFleetSchema()) return version;
    const auto encoding = session.Execute(
        "SELECT pg_encoding_to_char(encoding) FROM pg_database "
        "WHERE datname = current_database()");
    if (encoding.rows.size() == 1 && encoding.rows[0][0] && *encoding.rows[0][0] != "UTF8")
        throw FleetError("the fleet database's encoding is " + *encoding.rows[0][0] +
                         "; the verdict texts need UTF8 (CREATE DATABASE ... ENCODING 'UTF8')");
    try {
        // The advisory lock belongs to the transaction and is freed by its commit or rollback, so
        // it has to be taken after BEGIN.
        session.Execute("BEGIN");
        session.Execute(UpgradeLock);
        // Another client may have upgraded while this one waited for the lock.
        int version = FleetSchemaVersion(session);
        // The steps have to come in ascending order: with version 2 on the server, steps 1 and 2
        // are passed over, then step 3 is run and recorded and version becomes 3.
        for (const auto& step : FleetSchemaSteps()) {
            if (step.version <= version) continue;
            // Sent without values, so that a step may hold several statements.
            session.Execute(step.sql);
            session.Execute("INSERT INTO driftsort.schema_version (version) VALUES ($1)",
                            {std::to_string(step.version)});
            version = step.version;
        }
        session.Execute("COMMIT");
        return version;
    } catch (...) {
        session.Close();  // rolls back
        throw;
    }
}

std::set<std::string> RunsOnServer(SqlSession& session, const std::string& station)
{
    std::set<std::string> names;
    for (const auto& row : session.Execute("SELECT file FROM driftsort.run WHERE station = $1", {station}).rows)
        if (!row.empty() && row[0]) names.insert(*row[0]);
    return names;
}

bool SendRun(SqlSession& session, const RunRecord& run)
{
    // new_run gives an id only when the insert took place. On a conflict it is empty, the join
    // with unnest gives no rows, and both counts are 0; a new run with three components gives 1
    // and 3.
    static const std::string sql = R"sql(
WITH new_run AS (
    INSERT INTO driftsort.run (station, file, run_time, max_component, diff_limit, room_temp, low_temp, high_temp,
                               components)
    VALUES ($1, $2, $3::timestamp, $4::integer, $5::double precision, $6::double precision, $7::double precision,
            $8::double precision, $9::integer)
    ON CONFLICT (station, file) DO NOTHING
    RETURNING id),
new_components AS (
    INSERT INTO driftsort.component (run_id, h, a, b, c)
    SELECT new_run.id, t.h, t.a, t.b, t.c
    FROM new_run, unnest($10::integer[], $11::double precision[], $12::double precision[], $13::double precision[])
         AS t (h, a, b, c)
    RETURNING 1)
SELECT (SELECT count(*) FROM new_run), (SELECT count(*) FROM new_components))sql";
    // The component numbers go as integer[]; one beyond 32 bits makes the server answer with a
    // data exception, which RefusesData recognises.
    std::string h = "{";
    std::vector<std::optional<double>> a, b, c;
    for (const auto& component : run.components) {
        if (h.size() > 1) h += ',';
        h += std::to_string(component.h);
        a.push_back(component.a);
        b.push_back(component.b);
        c.push_back(component.c);
    }
    h += "}";
    // A run without parameters stores NULL in the five parameter columns.
    const auto& p = run.params;
    auto parameter = [&](double WorkingParameters::*field) -> SqlText {
        return p ? SqlText(FloatText((*p).*field)) : std::nullopt;
    };
    // The order has to match $1 to $13 above. The four arrays have equal lengths; unnest would
    // fill up a shorter one with NULL.
    const std::vector<SqlText> values{run.station,
                                      run.file,
                                      run.time,
                                      p ? SqlText(std::to_string(p->MaxComponent)) : std::nullopt,
                                      parameter(&WorkingParameters::DiffLimit),
                                      parameter(&WorkingParameters::RoomTemp),
                                      parameter(&WorkingParameters::LowTemp),
                                      parameter(&WorkingParameters::HighTemp),
                                      std::to_string(run.components.size()),
                                      h,
                                      FloatArrayText(a),
                                      FloatArrayText(b),
                                      FloatArrayText(c)};
    long long runs = 0;
    try {
        // The statement is atomic by itself; the transaction is there so that the counts can be
        // checked before the rows are kept.
        session.Execute("BEGIN");
        const auto result = session.Execute(sql, values);
        if (result.rows.size() != 1 || result.rows[0].size() != 2 || !result.rows[0][0] || !result.rows[0][1])
            throw FleetError("the server gave no count of the rows it stored");
        runs = std::stoll(*result.rows[0][0]);
        const long long components = std::stoll(*result.rows[0][1]);
        // When runs is 0 no components are stored, so the counts are compared for a new run only.
        if (runs == 1 && components != static_cast<long long>(run.components.size()))
            throw FleetError("the server took " + std::to_string(components) + " of the " +
                             std::to_string(run.components.size()) + " components of " + run.file);
        session.Execute("COMMIT");
    } catch (...) {
        // A failed count check leaves the session open inside the transaction, so closing it is
        // needed here even though a failed Execute closes it already.
        session.Close();  // rolls back
        throw;
    }
    return runs == 1;
}

}  // namespace driftsort
