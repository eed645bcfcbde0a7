#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace driftsort {

// A run that code "2" kept: runs/yyyy-mm-dd_hhmmss.mdb, or, where runs/ could
// not take it, DData-yyyy-mm-dd_hhmmss.mdb beside the working database.
struct KeptRun {
    std::filesystem::path file;
    std::string name;  // the file's name: the run's key on the fleet server, with the station
    std::string time;  // "yyyy-mm-dd hh:mm:ss", from the name
    int sequence = 1;  // the Nth run kept within that second
};

// Every kept run of the installation in folder, oldest first.
std::vector<KeptRun> ListKeptRuns(const std::filesystem::path& installation);

// The working parameters as they stood when the run was kept: <same stem>.ini.
std::filesystem::path ParametersFileOf(const std::filesystem::path& run);

}  // namespace driftsort
