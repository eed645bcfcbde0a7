/*
 * Builds the SQL text and parameter values for the yield, run list and export reports; nothing is
 * executed here. Each builder fills one FleetQuery, which the helpers extend with conditions or a
 * verdict expression. A value is appended first and its placeholder then takes the new size of the
 * list as its number, so the two must stay paired in that order. The reports read
 * driftsort.component_result, whose jy is judged with the run's own diff_limit.
 */
#include "fleet/FleetQueries.h"

#include <cctype>

#include "common/Verdicts.h"
#include "fleet/FleetStore.h"

namespace driftsort {

namespace {

// Does no escaping, so it suits only fixed texts without an apostrophe, such as the two verdicts.
std::string Quoted(const char* text) { return std::string("'") + text + "'"; }

// The verdict of a row of component_result: its own, or with the limit in $n.
std::string Verdict(std::optional<double> limit, FleetQuery& q)
{
    if (!limit) return "jy";
    q.values.push_back(FloatText(*limit));
    return "driftsort.verdict(a, b, c, cz1_value, cz2_value, $" + std::to_string(q.values.size()) +
           "::double precision)";
}

// The first condition opens with WHERE and later ones with AND; no filter gives an empty string.
// prefix is a table alias such as "r." for queries that join.
std::string Where(const RunFilter& filter, FleetQuery& q, const std::string& prefix)
{
    std::string where;
    auto add = [&](const std::string& column, const std::string& value, const char* type) {
        q.values.push_back(value);
        where +=
            (where.empty() ? " WHERE " : " AND ") + prefix + column + " $" + std::to_string(q.values.size()) + type;
    };
    if (filter.since) add("run_time >=", *filter.since, "::timestamp");
    if (filter.station) add("station =", *filter.station, "");
    return where;
}

// False when t is too short, so a caller may ask about a position before checking the length.
bool Digits(const std::string& t, std::size_t from, std::size_t n)
{
    if (t.size() < from + n) return false;
    for (std::size_t i = from; i < from + n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
}

}  // namespace

// Accepts exactly 10, 16 or 19 characters and tests only their shape: month, day and hour ranges
// are not checked. Each length test stands before the index it protects.
bool IsFilterTime(const std::string& t)
{
    if (!(Digits(t, 0, 4) && t.size() >= 10 && t[4] == '-' && Digits(t, 5, 2) && t[7] == '-' && Digits(t, 8, 2)))
        return false;
    if (t.size() == 10) return true;
    if (!(t[10] == ' ' || t[10] == 'T') || !Digits(t, 11, 2) || t.size() < 16 || t[13] != ':' || !Digits(t, 14, 2))
        return false;
    if (t.size() == 16) return true;
    return t.size() == 19 && t[16] == ':' && Digits(t, 17, 2);
}

FleetQuery YieldQuery(const RunFilter& filter, YieldGroup by, std::optional<double> limit)
{
    FleetQuery q;
    const std::string verdict = Verdict(limit, q);
    // With a limit, a since and a station, the limit is $1 and the filter's values are $2 and $3;
    // without a limit they start at $1.
    std::string where = Where(filter, q, "");
    const char* key = by == YieldGroup::Station ? "station" : by == YieldGroup::Day ? "run_time::date" : "board";
    const char* name = by == YieldGroup::Station ? "station" : by == YieldGroup::Day ? "day" : "board";
    // The view leaves board null where h is outside 1 to 768; such rows would otherwise form a
    // group of their own.
    if (by == YieldGroup::Board) where += where.empty() ? " WHERE board IS NOT NULL" : " AND board IS NOT NULL";
    const std::string pass = Quoted(PassVerdict), fail = Quoted(FailVerdict);
    // Empty and null verdicts count as neither passed nor failed. 3 passed and 1 failed give 100.0
    // * 3 / 4 = 75.00; nullif turns a judged count of 0 into null, so the division gives null
    // instead of an error.
    q.sql = "SELECT " + std::string(key) + " AS " + name +
            ", count(DISTINCT run_id) AS runs"
            ", count(*) FILTER (WHERE v IN (" +
            pass + ", " + fail +
            ")) AS judged"
            ", count(*) FILTER (WHERE v = " +
            pass +
            ") AS passed"
            ", count(*) FILTER (WHERE v = " +
            fail +
            ") AS failed"
            ", round(100.0 * count(*) FILTER (WHERE v = " +
            pass + ") / nullif(count(*) FILTER (WHERE v IN (" + pass + ", " + fail +
            ")), 0), 2) AS yield"
            // OFFSET 0 keeps the verdict a column worked out once per row, not once per count.
            " FROM (SELECT station, run_time, board, run_id, " +
            verdict + " AS v FROM driftsort.component_result" + where + " OFFSET 0) judged GROUP BY 1 ORDER BY 1";
    return q;
}

FleetQuery RunsQuery(const RunFilter& filter)
{
    FleetQuery q;
    const std::string where = Where(filter, q, "r.");
    // The counts have no GROUP BY, so the lateral part returns one row even for a run without
    // components, which is listed with 0 and 0.
    q.sql =
        "SELECT r.id AS run, r.station, r.file, r.run_time AS time, r.components, r.diff_limit, j.passed, j.failed"
        " FROM driftsort.run r CROSS JOIN LATERAL (SELECT count(*) FILTER (WHERE v = " +
        Quoted(PassVerdict) + ") AS passed, count(*) FILTER (WHERE v = " + Quoted(FailVerdict) +
        ") AS failed FROM (SELECT jy AS v FROM driftsort.component_result cr WHERE cr.run_id = r.id OFFSET 0) x) j" +
        where + " ORDER BY r.run_time, r.station, r.file";
    return q;
}

FleetQuery ExportQuery(const std::string& run, std::optional<double> limit)
{
    FleetQuery q;
    const std::string verdict = Verdict(limit, q);
    std::string which;
    // Splitting at the last slash lets a station name hold slashes: A/B/x.txt is station A/B, file
    // x.txt. Digits alone are a run number, and an empty half on either side of the slash is
    // refused.
    const auto slash = run.rfind('/');
    if (!run.empty() && run.find_first_not_of("0123456789") == std::string::npos) {
        q.values.push_back(run);
        which = "run_id = $" + std::to_string(q.values.size()) + "::bigint";
    } else if (slash != std::string::npos && slash > 0 && slash + 1 < run.size()) {
        q.values.push_back(run.substr(0, slash));
        which = "station = $" + std::to_string(q.values.size());
        q.values.push_back(run.substr(slash + 1));
        which += " AND file = $" + std::to_string(q.values.size());
    } else {
        throw FleetError("a run is its number or STATION/FILE: \"" + run + "\"");
    }
    q.sql = "SELECT h, a, b, c, cz1, cz2, " + verdict + " AS jy FROM driftsort.component_result WHERE " + which +
            " ORDER BY h";
    return q;
}

}  // namespace driftsort
