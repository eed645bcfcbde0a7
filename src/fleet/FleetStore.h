#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fleet/SqlSession.h"

namespace driftsort {

struct RunRecord;

// The version of the fleet schema on the server; 0 where there is none.
int FleetSchemaVersion(SqlSession& session);

// Brings the server's schema to LatestFleetSchema() in one transaction,
// taken by one client at a time; a server at that version or newer is left
// as it is, without a write. Returns the server's version. Throws
// FleetError.
int UpgradeFleetSchema(SqlSession& session);

// The names of the runs of station that the server holds.
std::set<std::string> RunsOnServer(SqlSession& session, const std::string& station);

// Sends run in one statement: the run and all its components, or nothing.
// False when the server held the run already (nothing is changed then).
bool SendRun(SqlSession& session, const RunRecord& run);

// A double in PostgreSQL's text form that reads back as the same double:
// the shortest that does, or Infinity, -Infinity, NaN.
std::string FloatText(double value);

// The array literal of values, NULL where one is empty; for SendRun.
std::string FloatArrayText(const std::vector<std::optional<double>>& values);

}  // namespace driftsort
