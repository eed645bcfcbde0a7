/*
 * Keeps the readings of a working database when a reset is to replace them, and prunes the runs
 * kept earlier. Keep tries the archive folder first, by a hard link or a copy, then falls back to
 * new names beside the working file, by links or renames. The KeptRun it returns says whether the
 * working file itself was moved, and Withdraw relies on that to undo the keeping after a failed
 * reset. Copies are built under a partial suffix and renamed once whole, which lets
 * RemoveLeftovers tell an interrupted keeping from a run. RemoveOldest holds the folder to its
 * limit but spares the run just kept.
 */
#include "store/RunArchive.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "common/Clock.h"
#include "common/DurableFiles.h"
#include "common/Log.h"
#include "common/PathText.h"
#include "store/Database.h"
#include "store/DatabaseConnections.h"
#include "store/DatabaseFiles.h"
#include "store/FileReplacement.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "run archive";
constexpr const char* RunExtension = ".mdb";
// A file under this suffix is no run (or no parameter file) until it is whole.
constexpr const char* PartialSuffix = ".partial";
// The files beside a database that may hold its latest content.
constexpr const char* LogSuffixes[] = {WalSuffix, JournalSuffix};

// Appends to the whole name and leaves the extension in place: x.mdb with .partial gives
// x.mdb.partial.
std::filesystem::path WithSuffix(const std::filesystem::path& file, const char* suffix)
{
    auto p = file;
    p += suffix;
    return p;
}

// A bare file name has an empty parent path, which stands for the current folder but cannot be
// opened as one.
std::filesystem::path FolderOf(const std::filesystem::path& file)
{
    const auto folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Looks at the entry itself and not at what a link points to, so a dangling link still counts as a
// taken name.
bool Exists(const std::filesystem::path& file)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(file, ec));
}

// A file that is missing, empty or whose size cannot be read counts as having no content.
bool HasContent(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return !ec && size > 0;
}

bool HasPendingLog(const std::filesystem::path& db)
{
    for (const char* suffix : LogSuffixes)
        if (HasContent(WithSuffix(db, suffix))) return true;
    return false;
}

// Failures are ignored here; CopyFolded checks afterwards that no log with content is left.
void RemoveSidecars(const std::filesystem::path& db)
{
    std::error_code ec;
    for (const char* suffix : SidecarSuffixes)
        std::filesystem::remove(WithSuffix(db, suffix), ec);
}

void Sync(const std::filesystem::path& folder)
{
    try {
        SyncFolder(folder);
    } catch (const std::system_error& e) {
        throw DatabaseError(e.what());
    }
}

// Its own type lets CopyFolded tell a file that already has its final name from one still under
// the partial name, since each needs a different removal.
struct UndurableRename : DatabaseError {
    using DatabaseError::DatabaseError;
};

// A rename that is not known to be on the disk counts as not done.
void RenameOrThrow(const std::filesystem::path& from, const std::filesystem::path& to)
{
    bool durable = false;
    try {
        durable = RenameDurably(from, to);
    } catch (const std::system_error& e) {
        throw DatabaseError("cannot name " + Utf8FromPath(to) + ": " + e.code().message());
    }
    if (!durable) throw UndurableRename("cannot sync the folder of " + Utf8FromPath(to));
}

// The size test comes first because the subtraction would wrap round for a text shorter than end.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

RunArchive::RunArchive(std::filesystem::path folder, int keepRuns, std::string password,
                       const WorkingParameters& params, const Clock& clock, Log& log)
    : folder_(std::move(folder)), keepRuns_(keepRuns), password_(std::move(password)), params_(params), clock_(clock),
      log_(log)
{
}

// One row with a value in a, b or c is enough. A database that cannot be read counts as holding a
// run, so that doubt leads to keeping and not to loss.
bool RunArchive::HoldsRun(DatabaseConnections& connections, const std::filesystem::path& workingDb)
{
    if (keepRuns_ <= 0 || !HasContent(workingDb)) return false;
    try {
        Statement any = connections.Get(workingDb).Prepare(
            "SELECT EXISTS (SELECT 1 FROM xxx WHERE a IS NOT NULL OR b IS NOT NULL OR c IS NOT NULL)");
        if (!any.Step()) return false;
        const Value v = any.Column(0);
        // Only the integer 0 means that there are no readings; any other answer errs towards
        // keeping.
        return !std::holds_alternative<std::int64_t>(v) || std::get<std::int64_t>(v) != 0;
    } catch (const std::exception& e) {
        log_.Warning(Unit, "cannot tell whether " + Utf8FromPath(workingDb) + " holds readings (" + e.what() +
                               "); it is kept all the same");
        return true;
    }
}

std::string RunArchive::NowStamp() const
{
    const LocalTime t = clock_.Now();
    char stamp[64];
    // Each part is zero-padded, largest unit first, so names sort by time: five past nine and
    // seven seconds ends in 090507.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return stamp;
}

// Runs named within the same second get _2, _3 and so on, while the first carries no number. A
// leftover sidecar or parameter file also makes a name taken, since it would otherwise pass for
// part of the new run.
std::filesystem::path RunArchive::FreeName(const std::filesystem::path& folder, const std::string& prefix) const
{
    const std::string stamp = prefix + NowStamp();
    for (int sequence = 1; sequence < 1000000; ++sequence) {
        std::string name = stamp;
        if (sequence > 1) name += "_" + std::to_string(sequence);
        const auto run = folder / (name + RunExtension);
        const auto parameters = RunParametersFile(run);
        bool taken = Exists(run) || Exists(WithSuffix(run, PartialSuffix)) || Exists(parameters) ||
                     Exists(WithSuffix(parameters, PartialSuffix));
        for (const char* suffix : SidecarSuffixes)
            taken = taken || Exists(WithSuffix(run, suffix));
        if (!taken) return run;
    }
    throw DatabaseError("no free name for a run of " + stamp + " in " + Utf8FromPath(folder));
}

// Makes a run that is complete in one file: the database and its logs are copied, the engine folds
// the logs in, and only then does the file get its final name. The copies are taken one after
// another, so nothing may write to the working database meanwhile.
void RunArchive::CopyFolded(const std::filesystem::path& workingDb, const std::filesystem::path& run)
{
    const auto partial = WithSuffix(run, PartialSuffix);
    try {
        WriteSyncedCopy(workingDb, partial);
        bool logged = false;
        for (const char* suffix : LogSuffixes) {
            if (!HasContent(WithSuffix(workingDb, suffix))) continue;
            // The log is named after the partial copy, because the engine looks for it under the
            // name of the database it opens.
            WriteSyncedCopy(WithSuffix(workingDb, suffix), WithSuffix(partial, suffix));
            logged = true;
        }
        if (logged) {
            // Opening for writing applies the log to the file and leaves it in
            // rollback-journal mode; closing leaves no log beside it.
            Database::Open(partial, password_, Access::ReadWrite).reset();
            RemoveSidecars(partial);
            // A log that still has content would mean that the file alone lacks the latest
            // readings, so it must not be named a run.
            if (HasPendingLog(partial)) throw DatabaseError("the log of " + Utf8FromPath(partial) + " stays beside it");
        }
        // Checked again just before the rename, which could replace an existing file; time has
        // passed since FreeName chose the name.
        if (Exists(run)) throw DatabaseError(Utf8FromPath(run) + " appeared meanwhile; it is not overwritten");
        RenameOrThrow(partial, run);
    } catch (const UndurableRename&) {
        // Named, but the name may not be on the disk: no run to count on.
        std::error_code ec;
        std::filesystem::remove(run, ec);
        throw;
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        RemoveSidecars(partial);
        throw;
    }
}

// Links when the database file alone holds everything, and copies when a log is pending or the
// link is refused, as it is between file systems.
std::filesystem::path RunArchive::KeepInFolder(const std::filesystem::path& workingDb)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_, ec)) {
        if (Exists(folder_)) throw DatabaseError(Utf8FromPath(folder_) + " is not a folder");
        std::filesystem::create_directory(folder_, ec);
        if (ec) throw DatabaseError("cannot create " + Utf8FromPath(folder_) + ": " + ec.message());
        // Keeping goes on when the access cannot be narrowed to the owner; the result in ec is not
        // looked at.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
        // The entry of the new folder lives in its parent, so the parent is what has to be synced.
        Sync(FolderOf(folder_));
    }
    const auto run = FreeName(folder_, "");
    // A link would name the database without its logs, so it will do only when no log has content.
    if (!HasPendingLog(workingDb)) {
        // A second name for the closed file costs nothing and never
        // overwrites; the reset then puts the blank in place of the first.
        std::filesystem::create_hard_link(workingDb, run, ec);
        if (!ec) {
            try {
                Sync(folder_);
            } catch (...) {
                // A name that may not last is taken back, and the exception sends Keep on to
                // KeepBeside.
                std::filesystem::remove(run, ec);
                throw;
            }
            return run;
        }
        log_.Info(Unit, "cannot link " + Utf8FromPath(run) + " (" + ec.message() + "); copying instead");
    }
    CopyFolded(workingDb, run);
    return run;
}

// Gives the working file and its logs new names in their own folder: all by links or, when one
// link fails, all by renames. The flag in the result is true after renames, when the working name
// no longer exists.
KeptRun RunArchive::KeepBeside(const std::filesystem::path& workingDb)
{
    const auto folder = FolderOf(workingDb);
    const auto run = FreeName(folder, BesidePrefix(workingDb));
    // The file goes with the logs that hold its latest content.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> names{{workingDb, run}};
    for (const char* suffix : LogSuffixes)
        if (HasContent(WithSuffix(workingDb, suffix)))
            names.emplace_back(WithSuffix(workingDb, suffix), WithSuffix(run, suffix));

    // Linked, the working file keeps its name until the blank takes it.
    std::error_code ec;
    std::size_t linked = 0;
    while (linked < names.size()) {
        std::filesystem::create_hard_link(names[linked].first, names[linked].second, ec);
        if (ec) break;
        ++linked;
    }
    if (linked == names.size()) {
        try {
            Sync(folder);
        } catch (...) {
            for (const auto& [from, to] : names)
                std::filesystem::remove(to, ec);
            throw;
        }
        return {run, false};
    }
    // Saved now because the removals below overwrite ec.
    const std::string notLinked = ec.message();
    // Exactly the first linked entries exist. If the database was linked and its log was not,
    // linked is 1 and only names[0].second is removed. The new names must be free again before the
    // renames.
    for (std::size_t i = 0; i < linked; ++i)
        std::filesystem::remove(names[i].second, ec);

    // Renamed within one folder, the file needs no room.
    std::size_t renamed = 0;
    // A rename that could not be synced brings only a warning here. The renamed file is the
    // readings themselves, so removing it as CopyFolded does would destroy them.
    try {
        for (; renamed < names.size(); ++renamed)
            if (!RenameDurably(names[renamed].first, names[renamed].second))
                log_.Warning(Unit, "cannot sync the folder of " + Utf8FromPath(names[renamed].second));
    } catch (const std::system_error& e) {
        // Tries to put back the names already changed, so that the database and its logs stand
        // together under the working name.
        for (std::size_t i = 0; i < renamed; ++i)
            std::filesystem::rename(names[i].second, names[i].first, ec);
        throw DatabaseError("cannot link (" + notLinked + ") or rename " + Utf8FromPath(workingDb) + " to " +
                            Utf8FromPath(run) + ": " + e.code().message());
    }
    return {run, true};
}

// Failures are logged and not passed on: the run is already kept, and an exception from here would
// make Keep treat it as not kept.
void RunArchive::RecordParameters(const std::filesystem::path& run)
{
    const auto file = RunParametersFile(run);
    const auto partial = WithSuffix(file, PartialSuffix);
    try {
        WriteSyncedText(partial, RunParametersText(params_));
        RenameOrThrow(partial, file);
    } catch (const std::exception& e) {
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        log_.Warning(Unit, "the working parameters of " + Utf8FromPath(run) + " are not recorded: " + e.what());
    }
}

// An empty result means that neither place took the readings. The exceptions of both attempts end
// here as log entries.
std::optional<KeptRun> RunArchive::Keep(const std::filesystem::path& workingDb)
{
    std::string inFolder;
    try {
        const auto run = KeepInFolder(workingDb);
        log_.Info(Unit, "the replaced readings are kept in " + Utf8FromPath(run));
        RecordParameters(run);
        return KeptRun{run, false};
    } catch (const std::exception& e) {
        // Held back so that the messages of the second attempt can give the reason for the first.
        inFolder = e.what();
    }
    try {
        const KeptRun kept = KeepBeside(workingDb);
        log_.Error(Unit, Utf8FromPath(folder_) + " cannot take the replaced readings (" + inFolder +
                             "); they are kept beside the working database in " + Utf8FromPath(kept.file));
        RecordParameters(kept.file);
        return kept;
    } catch (const std::exception& e) {
        log_.Error(Unit, "the replaced readings can be kept neither in " + Utf8FromPath(folder_) + " (" + inFolder +
                             ") nor beside " + Utf8FromPath(workingDb) + " (" + e.what() + ")");
        return std::nullopt;
    }
}

// Undoes Keep after a failed reset. A linked or copied run is simply removed, as the working file
// kept its name; a moved run is the working file and has to be renamed back.
void RunArchive::Withdraw(const KeptRun& run, const std::filesystem::path& workingDb)
{
    std::error_code ec;
    std::filesystem::remove(RunParametersFile(run.file), ec);
    if (!run.moved) {
        std::filesystem::remove(run.file, ec);
        if (ec)
            log_.Error(Unit,
                       "cannot remove " + Utf8FromPath(run.file) + ", kept for a reset that failed: " + ec.message());
        else
            log_.Info(Unit, "the reset failed: " + Utf8FromPath(run.file) + " is removed again; the readings stay in " +
                                Utf8FromPath(workingDb));
        RemoveSidecars(run.file);
        return;
    }
    try {
        // The logs go back before the database, so that it does not reappear under the working
        // name without the content they hold.
        for (const char* suffix : LogSuffixes)
            if (Exists(WithSuffix(run.file, suffix)))
                (void)RenameDurably(WithSuffix(run.file, suffix), WithSuffix(workingDb, suffix));
        if (!RenameDurably(run.file, workingDb))
            log_.Warning(Unit, "cannot sync the folder of " + Utf8FromPath(workingDb));
        log_.Info(Unit, "the reset failed: the readings kept in " + Utf8FromPath(run.file) + " are back in " +
                            Utf8FromPath(workingDb));
    } catch (const std::system_error& e) {
        log_.Error(Unit, "cannot rename " + Utf8FromPath(run.file) + " back to " + Utf8FromPath(workingDb) +
                             " after a reset " + "that failed; the readings stay in " + Utf8FromPath(run.file) + ": " +
                             e.code().message());
    }
}

// Works on the archive folder; runs that KeepBeside put elsewhere are not counted. A limit of zero
// or less removes nothing.
void RunArchive::RemoveOldest(const std::filesystem::path& justKept)
{
    if (keepRuns_ <= 0) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_, ec)) return;
    const LocalTime t = clock_.Now();
    char now[64];
    std::snprintf(now, sizeof now, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    std::vector<ArchivedRun> counted;
    for (auto& run : ListArchivedRuns(folder_)) {
        // The text of now is zero-padded from the year down, so comparing texts compares times. A
        // run with a later time is left out of the count, and warnedFuture_ limits the warning to
        // one for each file name.
        if (run.time <= now) {
            counted.push_back(std::move(run));
            continue;
        }
        // A clock that was ahead named it: the oldest real runs must not make room for it.
        if (warnedFuture_.insert(Utf8FromPath(run.file.filename())).second)
            log_.Warning(Unit, Utf8FromPath(run.file) + " is named later than the present time (" + now +
                                   "); it is kept and not counted towards KeepRuns=" + std::to_string(keepRuns_));
    }
    const std::size_t keep = std::size_t(keepRuns_);
    // Takes runs from the front of the list and leaves the last keep of them: with 5 counted and a
    // limit of 3, i is 0 and 1. Adding on the left avoids the unsigned wrap that 2 - 3 would give
    // when there are fewer runs than the limit.
    for (std::size_t i = 0; i + keep < counted.size(); ++i) {
        const auto& file = counted[i].file;
        // No other run goes in its place, so the folder may then hold one more than the limit.
        if (!justKept.empty() && file == justKept) continue;
        std::filesystem::remove(file, ec);
        if (ec) {
            log_.Error(Unit, "cannot remove the old run " + Utf8FromPath(file) + ": " + ec.message());
            continue;
        }
        // Done after the run itself is gone, so that a run that could not be removed keeps its
        // parameters.
        RemoveSidecars(file);
        std::filesystem::remove(RunParametersFile(file), ec);
        log_.Info(Unit, "removed the old run " + Utf8FromPath(file) + " (KeepRuns=" + std::to_string(keepRuns_) + ")");
    }
}

// Paths are collected first and removed afterwards, so that the folder does not change under the
// iterator.
void RunArchive::RemoveLeftoversIn(const std::filesystem::path& folder, const std::string& prefix)
{
    const std::string partial = PartialSuffix;
    // Only what this program writes: a run or its parameters under the
    // partial suffix (with the engine's files of the copy), and parameters
    // whose run is gone.
    auto isLeftover = [&](const std::string& name) {
        // Endings are peeled off from the back, first a sidecar suffix and then the partial one,
        // which leaves the name the file was meant to get: x.mdb.partial gives x.mdb with
        // unfinished set.
        std::string base = name;
        for (const char* suffix : SidecarSuffixes)
            if (EndsWith(base, partial + suffix)) base.resize(base.size() - std::string(suffix).size());
        const bool unfinished = EndsWith(base, partial);
        if (unfinished) base.resize(base.size() - partial.size());
        const std::filesystem::path file = folder / PathFromUtf8(base);
        // A run under its final name is no leftover, and a partial one must also have a name that
        // ArchivedRunOf accepts with this prefix.
        if (file.extension() == RunExtension) return unfinished && ArchivedRunOf(file, prefix).has_value();
        auto run = file;
        run.replace_extension(RunExtension);
        // Building the parameter name again from the run must give this very name; otherwise the
        // file is something else and stays.
        if (file != RunParametersFile(run) || !ArchivedRunOf(run, prefix)) return false;
        return unfinished || !Exists(run);
    };
    std::vector<std::filesystem::path> leftovers;
    std::error_code ec;
    // With ec passed in, an unreadable folder or a failing step ends the loop without an
    // exception, and what was found up to then is still removed.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // A link is never followed out of the folder, nor removed: this program makes none.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
        if (isLeftover(Utf8FromPath(it->path().filename()))) leftovers.push_back(it->path());
    }
    for (const auto& file : leftovers) {
        std::filesystem::remove(file, ec);
        if (ec)
            log_.Warning(Unit,
                         "cannot remove " + Utf8FromPath(file) + ", left by a keeping cut short: " + ec.message());
        else
            log_.Info(Unit, "removed " + Utf8FromPath(file) + ", left by a keeping cut short");
    }
}

// Must not run during a keeping, whose partial files look just like abandoned ones. Beside the
// working database the prefix limits the search to names derived from that file.
void RunArchive::RemoveLeftovers(const std::filesystem::path& workingDb)
{
    std::error_code ec;
    if (std::filesystem::is_directory(folder_, ec)) RemoveLeftoversIn(folder_, "");
    RemoveLeftoversIn(FolderOf(workingDb), BesidePrefix(workingDb));
}

}  // namespace driftsort
