/*
 * Keeps a database file that is about to be replaced as a dated file in a folder, and trims that
 * folder to a set number of runs. The file name is the only record of a run's age: FreeName writes
 * the stamp and ArchivedRunOf reads it back, so the two formats must change together. Keep picks a
 * name, then tries a hard link and falls back to a copy with the log folded in. The caller asks
 * HoldsRun first, calls Keep once the connection is released, then Withdraw if the replacement
 * failed or RemoveOldest if it succeeded.
 */
#include "store/RunArchive.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>

#include "common/Clock.h"
#include "common/Log.h"
#include "store/Database.h"
#include "store/DatabaseConnections.h"
#include "store/DatabaseFiles.h"
#include "store/FileReplacement.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "run archive";
constexpr const char* RunExtension = ".mdb";
constexpr std::size_t StampLength = 17;  // yyyy-mm-dd_hhmmss

std::filesystem::path WithSuffix(const std::filesystem::path& file, const char* suffix)
{
    auto p = file;
    p += suffix;
    return p;
}

// Looks at the entry itself without following links, so a dangling symbolic link still counts as a
// name in use.
bool Exists(const std::filesystem::path& file)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(file, ec));
}

// A missing file makes file_size fail and so counts as empty, just like one of zero length.
bool HasContent(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return !ec && size > 0;
}

// The files SQLite needs besides the main file to read the latest content.
bool HasPendingLog(const std::filesystem::path& db)
{
    return HasContent(WithSuffix(db, WalSuffix)) || HasContent(WithSuffix(db, JournalSuffix));
}

// Failures are ignored here; a caller that depends on the result has to check afterwards, as
// CopyFolded does.
void RemoveSidecars(const std::filesystem::path& db)
{
    std::error_code ec;
    for (const char* suffix : SidecarSuffixes)
        std::filesystem::remove(WithSuffix(db, suffix), ec);
}

bool Digits(const std::string& text, std::size_t from, std::size_t count)
{
    // The bound is tested before the character, so text that is too short fails instead of being
    // read past its end.
    for (std::size_t i = from; i < from + count; ++i)
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

std::optional<ArchivedRun> ArchivedRunOf(const std::filesystem::path& file)
{
    if (file.extension() != RunExtension) return std::nullopt;
    const std::string stem = file.stem().string();
    // The length test comes first and keeps the fixed positions after it in range.
    if (stem.size() < StampLength || !Digits(stem, 0, 4) || stem[4] != '-' || !Digits(stem, 5, 2) || stem[7] != '-' ||
        !Digits(stem, 8, 2) || stem[10] != '_' || !Digits(stem, 11, 6))
        return std::nullopt;
    ArchivedRun run;
    run.file = file;
    // The stem 2024-03-05_140709 becomes "2024-03-05 14:07:09". Fixed widths with the year first
    // make text order the same as time order.
    run.time = stem.substr(0, 10) + " " + stem.substr(11, 2) + ":" + stem.substr(13, 2) + ":" + stem.substr(15, 2);
    if (stem.size() > StampLength) {
        // For a stem ending in _12 the size is 20, so 20 - 17 - 1 leaves 2 digits. The limit of
        // six keeps stoi within range and still covers the highest number FreeName gives out.
        const std::size_t digits = stem.size() - StampLength - 1;
        if (stem[StampLength] != '_' || digits == 0 || digits > 6 || !Digits(stem, StampLength + 1, digits))
            return std::nullopt;
        run.sequence = std::stoi(stem.substr(StampLength + 1));
        // The first run of a second carries no number, so numbering starts at _2.
        if (run.sequence < 2) return std::nullopt;
    }
    return run;
}

std::vector<ArchivedRun> ListArchivedRuns(const std::filesystem::path& folder)
{
    std::vector<ArchivedRun> runs;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list, and an error midway ends the list with
    // the runs found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        if (auto run = ArchivedRunOf(it->path())) runs.push_back(std::move(*run));
    }
    // The sequence is compared as a number, so _10 sorts after _9.
    std::sort(runs.begin(), runs.end(), [](const ArchivedRun& x, const ArchivedRun& y) {
        return x.time != y.time ? x.time < y.time : x.sequence < y.sequence;
    });
    return runs;
}

// The clock and the log are held by reference and must outlive the archive.
RunArchive::RunArchive(std::filesystem::path folder, int keepRuns, std::string password, const Clock& clock, Log& log)
    : folder_(std::move(folder)), keepRuns_(keepRuns), password_(std::move(password)), clock_(clock), log_(log)
{
}

bool RunArchive::HoldsRun(DatabaseConnections& connections, const std::filesystem::path& workingDb)
{
    if (keepRuns_ <= 0 || !HasContent(workingDb)) return false;
    try {
        Statement any = connections.Get(workingDb).Prepare(
            "SELECT EXISTS (SELECT 1 FROM xxx WHERE a IS NOT NULL OR b IS NOT NULL OR c IS NOT NULL)");
        if (!any.Step()) return false;
        const Value v = any.Column(0);
        // EXISTS yields 0 or 1; a value that is not an integer counts as holding a run, on the
        // side of keeping.
        return !std::holds_alternative<std::int64_t>(v) || std::get<std::int64_t>(v) != 0;
    } catch (const std::exception& e) {
        log_.Warning(Unit, "cannot tell whether " + workingDb.string() + " holds readings (" + e.what() +
                               "); it is kept all the same");
        return true;
    }
}

std::filesystem::path RunArchive::FreeName() const
{
    const LocalTime t = clock_.Now();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    for (int sequence = 1; sequence < 1000000; ++sequence) {
        std::string name = stamp;
        if (sequence > 1) name += "_" + std::to_string(sequence);
        const auto run = folder_ / (name + RunExtension);
        // Leftovers also block a name: SQLite could take an old log beside the new run for the
        // run's own.
        bool taken = Exists(run) || Exists(WithSuffix(run, ".partial"));
        for (const char* suffix : SidecarSuffixes)
            taken = taken || Exists(WithSuffix(run, suffix));
        if (!taken) return run;
    }
    throw DatabaseError("no free name for a run of " + std::string(stamp) + " in " + folder_.string());
}

void RunArchive::CopyFolded(const std::filesystem::path& workingDb, const std::filesystem::path& run)
{
    // Written under a name that is no run until it is whole.
    const auto partial = WithSuffix(run, ".partial");
    try {
        WriteSyncedCopy(workingDb, partial);
        bool logged = false;
        for (const char* suffix : {WalSuffix, JournalSuffix}) {
            if (!HasContent(WithSuffix(workingDb, suffix))) continue;
            // SQLite finds a log by the database's name, so the copied log must be named after the
            // partial file.
            WriteSyncedCopy(WithSuffix(workingDb, suffix), WithSuffix(partial, suffix));
            logged = true;
        }
        if (logged) {
            // Opening for writing applies the log to the file and leaves it in
            // rollback-journal mode; closing leaves no log beside it.
            Database::Open(partial, password_, Access::ReadWrite).reset();
            RemoveSidecars(partial);
            // The removal above reports nothing, and the rename below moves only the main file, so
            // a log still holding content must stop the run here.
            if (HasPendingLog(partial)) throw DatabaseError("the log of " + partial.string() + " stays beside it");
        }
        // A rename can replace an existing file, so the target is looked for just before it.
        if (Exists(run)) throw DatabaseError(run.string() + " appeared meanwhile; it is not overwritten");
        std::error_code ec;
        std::filesystem::rename(partial, run, ec);
        if (ec) throw DatabaseError("cannot name " + run.string() + ": " + ec.message());
    } catch (...) {
        // A separate error code keeps a failed cleanup from hiding the original exception, which
        // Keep logs.
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        RemoveSidecars(partial);
        throw;
    }
}

void RunArchive::Place(const std::filesystem::path& workingDb, const std::filesystem::path& run)
{
    // With a log pending, a link to the main file alone would miss the latest content.
    if (!HasPendingLog(workingDb)) {
        // A second name for the closed file costs nothing and never
        // overwrites; the reset then puts the blank in place of the first.
        std::error_code ec;
        std::filesystem::create_hard_link(workingDb, run, ec);
        if (!ec) return;
        log_.Info(Unit, "cannot link " + run.string() + " (" + ec.message() + "); copying instead");
    }
    CopyFolded(workingDb, run);
}

std::filesystem::path RunArchive::Keep(const std::filesystem::path& workingDb)
{
    if (keepRuns_ <= 0) return {};
    try {
        std::error_code ec;
        if (!std::filesystem::is_directory(folder_, ec)) {
            if (Exists(folder_)) throw DatabaseError(folder_.string() + " is not a folder");
            // Creates one level only, so the parent folder must already exist.
            std::filesystem::create_directory(folder_, ec);
            if (ec) throw DatabaseError("cannot create " + folder_.string() + ": " + ec.message());
            // Only a newly created folder is limited to its owner; an existing one keeps its
            // permissions, and a failure here does not stop the run.
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
        }
        const auto run = FreeName();
        Place(workingDb, run);
        log_.Info(Unit, "the replaced readings are kept in " + run.string());
        return run;
    } catch (const std::exception& e) {
        log_.Error(Unit, std::string("the replaced readings are not kept: ") + e.what());
        // Withdraw accepts this empty path and does nothing.
        return {};
    }
}

void RunArchive::Withdraw(const std::filesystem::path& run)
{
    if (run.empty()) return;
    std::error_code ec;
    // When the run is a hard link, this drops only the second name and the data stays under the
    // working one.
    std::filesystem::remove(run, ec);
    if (ec) log_.Error(Unit, "cannot remove " + run.string() + ", kept for a reset that failed: " + ec.message());
}

void RunArchive::RemoveOldest()
{
    if (keepRuns_ <= 0) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_, ec)) return;
    auto runs = ListArchivedRuns(folder_);
    const std::size_t keep = std::size_t(keepRuns_);
    // With 5 runs and 3 to keep, indexes 0 and 1 go. Adding keep, rather than subtracting it from
    // the unsigned size, avoids wrapping when there are fewer runs than that.
    for (std::size_t i = 0; i + keep < runs.size(); ++i) {
        std::filesystem::remove(runs[i].file, ec);
        if (ec) {
            log_.Error(Unit, "cannot remove the old run " + runs[i].file.string() + ": " + ec.message());
            // A run that cannot be removed keeps its sidecars, and the next one is still tried.
            continue;
        }
        RemoveSidecars(runs[i].file);
        log_.Info(Unit,
                  "removed the old run " + runs[i].file.string() + " (KeepRuns=" + std::to_string(keepRuns_) + ")");
    }
}

}  // namespace driftsort
