#pragma once
#include <optional>
#include <string>
#include <vector>

#include "fleet/SqlSession.h"

namespace driftsort {

// A query for the fleet server: its text and the values of $1, $2, ...;
// what the user gives is always a value, never part of the text.
struct FleetQuery {
    std::string sql;
    std::vector<SqlText> values;
};

// Which runs a report covers: those from since (a date or a date and time of
// the station's clock) and of one station; both optional.
struct RunFilter {
    std::optional<std::string> since;
    std::optional<std::string> station;
};

enum class YieldGroup { Station, Day, Board };

// Per group: key, runs, judged, passed, failed, yield (passed per judged, in
// percent with two decimals; empty where nothing was judged). Judged with
// limit where given, else with each run's own DiffLimit (a run kept without
// one has no verdicts then).
FleetQuery YieldQuery(const RunFilter& filter, YieldGroup by, std::optional<double> limit);

// The runs: run, station, file, time, components, diff_limit, passed, failed.
FleetQuery RunsQuery(const RunFilter& filter);

// One run's rows as the results query gives them: h, a, b, c, cz1, cz2, jy.
// run is the number RunsQuery gives, or STATION/FILE.
FleetQuery ExportQuery(const std::string& run, std::optional<double> limit);

// Whether text is a date yyyy-mm-dd, optionally followed by hh:mm[:ss].
bool IsFilterTime(const std::string& text);

}  // namespace driftsort
