#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "store/RunFiles.h"

namespace driftsort {

class Clock;
class DatabaseConnections;
class Log;

// Where Keep put a run.
struct KeptRun {
    std::filesystem::path file;
    bool moved = false;  // the working file itself was renamed to it
};

// Keeps the working database before code "2" replaces it, with the working
// parameters that stand then. Nothing here throws: what fails is logged,
// and Keep says whether the run is safe.
class RunArchive {
public:
    // keepRuns 0 keeps nothing; more runs than keepRuns lose the oldest.
    // params are read when a run is kept.
    RunArchive(std::filesystem::path folder, int keepRuns, std::string password, const WorkingParameters& params,
               const Clock& clock, Log& log);

    // Whether workingDb holds a reading worth keeping. Asked before its
    // connection is released, which it then reuses. A file whose content
    // cannot be read is kept all the same: nobody can tell it holds nothing.
    bool HoldsRun(DatabaseConnections& connections, const std::filesystem::path& workingDb);

    // Keeps workingDb, whose connection is released, as a new, complete and
    // closed run in the folder: linked where the file system allows it,
    // else copied, and workingDb stays where it is. When the folder cannot
    // take it for any reason, it is linked (else renamed) beside workingDb
    // as DData-<stamp>.mdb, which needs no room, and that is logged as an
    // error. Nothing when neither could be done: then workingDb must not be
    // replaced.
    std::optional<KeptRun> Keep(const std::filesystem::path& workingDb);

    // Takes back a run from Keep whose reset then failed: its readings are
    // still the working ones (a run that was renamed goes back).
    void Withdraw(const KeptRun& run, const std::filesystem::path& workingDb);

    // Removes the oldest runs in the folder beyond keepRuns, after a reset
    // that succeeded; never justKept. Runs named later than the clock's
    // present time are not counted and stay (each warned of once).
    void RemoveOldest(const std::filesystem::path& justKept = {});

    // Removes what a keeping cut short left: unfinished copies and
    // parameter files without their run, in the folder and beside
    // workingDb. Only regular files named as this program names them.
    void RemoveLeftovers(const std::filesystem::path& workingDb);

private:
    std::filesystem::path FreeName(const std::filesystem::path& folder, const std::string& prefix) const;
    std::string NowStamp() const;
    std::filesystem::path KeepInFolder(const std::filesystem::path& workingDb);
    KeptRun KeepBeside(const std::filesystem::path& workingDb);
    void CopyFolded(const std::filesystem::path& workingDb, const std::filesystem::path& run);
    void RecordParameters(const std::filesystem::path& run);
    void RemoveLeftoversIn(const std::filesystem::path& folder, const std::string& prefix);

    std::filesystem::path folder_;
    int keepRuns_;
    std::string password_;
    const WorkingParameters& params_;
    const Clock& clock_;
    Log& log_;
    std::set<std::string> warnedFuture_;
};

}  // namespace driftsort
