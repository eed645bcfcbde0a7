#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/WorkingParameters.h"

namespace driftsort {

// The folder of the installation that keeps the replaced working databases.
inline constexpr const char* RunsFolder = "runs";

// One kept run: runs/yyyy-mm-dd_hhmmss.mdb, or yyyy-mm-dd_hhmmss_N.mdb for
// the Nth run replaced within the same second; a run that runs/ could not
// take lies beside the working database as DData-yyyy-mm-dd_hhmmss.mdb.
struct ArchivedRun {
    std::filesystem::path file;
    std::string time;  // "yyyy-mm-dd hh:mm:ss"
    int sequence = 1;
};

// The run that file names, its name beginning with prefix; nothing for any
// other file.
std::optional<ArchivedRun> ArchivedRunOf(const std::filesystem::path& file, std::string_view prefix = {});

// The runs in folder whose names begin with prefix, oldest first. Only
// regular files count; other files there are not runs and are never touched.
std::vector<ArchivedRun> ListArchivedRuns(const std::filesystem::path& folder, std::string_view prefix = {});

// The beginning of the names of runs kept beside workingDb: "DData-".
std::string BesidePrefix(const std::filesystem::path& workingDb);

// The runs kept beside workingDb, oldest first.
std::vector<ArchivedRun> ListBesideRuns(const std::filesystem::path& workingDb);

// Every kept run of the installation in folder: those in its runs/ and
// those beside its working database, oldest first.
std::vector<ArchivedRun> ListKeptRuns(const std::filesystem::path& installation);

// The working parameters that stood when a run was kept, in a file of the
// same stem: runs/yyyy-mm-dd_hhmmss.ini, section [run].
std::filesystem::path RunParametersFile(const std::filesystem::path& run);
std::string RunParametersText(const WorkingParameters& params);

// The parameters kept with run; nothing for a run kept without them. A file
// that holds no valid parameters is reported in problem.
std::optional<WorkingParameters> ReadRunParameters(const std::filesystem::path& run, std::string& problem);

}  // namespace driftsort
