#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/WorkingParameters.h"

namespace driftsort {

class DatabaseConnections;
struct ArchivedRun;

struct ComponentReadings {
    std::int64_t h = 0;
    std::optional<double> a, b, c;
};

// What the fleet server holds of one kept run.
struct RunRecord {
    std::string station;
    std::string file;                           // the kept file's name
    std::string time;                           // "yyyy-mm-dd hh:mm:ss"
    std::optional<WorkingParameters> params;    // as they stood when the run was kept; none for older runs
    std::vector<ComponentReadings> components;  // ascending h
};

// Reads run through connections, read-only, and its parameters file. Throws
// DatabaseError when the file cannot be read or holds a reading that is no
// number; a parameters file that cannot be read is named in warnings, and
// the run is sent without parameters.
RunRecord ReadKeptRun(DatabaseConnections& connections, const ArchivedRun& run, const std::string& station,
                      std::vector<std::string>& warnings);

// The name a kept run has on the fleet server: its file's name.
std::string RunName(const ArchivedRun& run);

}  // namespace driftsort
