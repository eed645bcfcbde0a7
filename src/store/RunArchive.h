#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace driftsort {

class Clock;
class DatabaseConnections;
class Log;

// The folder of the installation that keeps the replaced working databases.
inline constexpr const char* RunsFolder = "runs";

// One kept run: runs/yyyy-mm-dd_hhmmss.mdb, or yyyy-mm-dd_hhmmss_N.mdb for
// the Nth run replaced within the same second.
struct ArchivedRun {
    std::filesystem::path file;
    std::string time;  // "yyyy-mm-dd hh:mm:ss"
    int sequence = 1;
};

// The run that file names; nothing for any other file.
std::optional<ArchivedRun> ArchivedRunOf(const std::filesystem::path& file);

// The runs in folder, oldest first. Other files there are not runs and are
// never touched.
std::vector<ArchivedRun> ListArchivedRuns(const std::filesystem::path& folder);

// Keeps the working database before code "2" replaces it. Nothing here
// throws: a run that cannot be kept, or an old one that cannot be removed,
// is logged, and the reset goes on as it would without an archive.
class RunArchive {
public:
    // keepRuns 0 keeps nothing; more runs than keepRuns lose the oldest.
    RunArchive(std::filesystem::path folder, int keepRuns, std::string password, const Clock& clock, Log& log);

    // Whether workingDb holds a reading worth keeping. Asked before its
    // connection is released, which it then reuses. A file whose content
    // cannot be read is kept all the same: nobody can tell it holds nothing.
    bool HoldsRun(DatabaseConnections& connections, const std::filesystem::path& workingDb);

    // Keeps workingDb, whose connection is released, as a new, complete and
    // closed run. The file is linked,
    // not copied, where the file system allows it, and stays where it is, so
    // a reset that then fails still finds it. Returns the new run's file, or
    // an empty path when none was made.
    std::filesystem::path Keep(const std::filesystem::path& workingDb);

    // Takes back a run from Keep whose reset then failed: its readings are
    // still the working ones.
    void Withdraw(const std::filesystem::path& run);

    // Removes the oldest runs beyond keepRuns; after a reset that succeeded.
    void RemoveOldest();

private:
    std::filesystem::path FreeName() const;
    void Place(const std::filesystem::path& workingDb, const std::filesystem::path& run);
    void CopyFolded(const std::filesystem::path& workingDb, const std::filesystem::path& run);

    std::filesystem::path folder_;
    int keepRuns_;
    std::string password_;
    const Clock& clock_;
    Log& log_;
};

}  // namespace driftsort
