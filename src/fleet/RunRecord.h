#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace driftsort {

class DatabaseConnections;
struct KeptRun;

// The working parameters kept with a run; each empty when the run was kept
// without it.
struct RunParameters {
    std::optional<std::int32_t> MaxComponent;
    std::optional<double> DiffLimit;
    std::optional<double> RoomTemp;
    std::optional<double> LowTemp;
    std::optional<double> HighTemp;
};

struct ComponentReadings {
    std::int64_t h = 0;
    std::optional<double> a, b, c;
};

// What the fleet server holds of one kept run.
struct RunRecord {
    std::string station;
    std::string file;  // the kept file's name
    std::string time;  // "yyyy-mm-dd hh:mm:ss"
    RunParameters params;
    std::vector<ComponentReadings> components;  // ascending h
};

// Section [run] of a run's parameters file (ParametersFileOf); a missing
// file gives empty parameters, an entry that is not a number is left empty
// and named in warnings.
RunParameters ReadRunParameters(const std::filesystem::path& file, std::vector<std::string>& warnings);

// Reads run through connections, read-only, and its parameters file. Throws
// DatabaseError when the file cannot be read or holds a reading that is no
// number.
RunRecord ReadKeptRun(DatabaseConnections& connections, const KeptRun& run, const std::string& station,
                      std::vector<std::string>& warnings);

}  // namespace driftsort
