/*
 * Recognises kept runs by file name alone and carries the parameters stored next to them. The list
 * functions pass each regular file of a folder through ArchivedRunOf, which either rejects the
 * name or yields the time and sequence they sort by. The installation's list merges the runs
 * folder with the runs beside the working database. Parameters are written and read back as one
 * ini section, whose keys must agree on both sides.
 */
#include "store/RunFiles.h"

#include <algorithm>
#include <system_error>

#include "common/Conversions.h"
#include "common/InstallationFiles.h"
#include "common/NumberText.h"
#include "common/PathText.h"
#include "common/ProfileFile.h"

namespace driftsort {

namespace {

constexpr const char* RunExtension = ".mdb";
constexpr const char* ParametersExtension = ".ini";
constexpr const char* ParametersSection = "run";
constexpr std::size_t StampLength = 17;  // yyyy-mm-dd_hhmmss

// A range reaching past the end of text yields false, so callers may ask before they know the
// length. A count of 0 yields true.
bool Digits(const std::string& text, std::size_t from, std::size_t count)
{
    for (std::size_t i = from; i < from + count; ++i)
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

std::optional<ArchivedRun> ArchivedRunOf(const std::filesystem::path& file, std::string_view prefix)
{
    // The comparison is exact, so a name ending in ".MDB" is not a run.
    if (file.extension() != RunExtension) return std::nullopt;
    const std::string name = Utf8FromPath(file.stem());
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string stem = name.substr(prefix.size());
    // Only the shape is checked, not the calendar: month 13 would pass.
    if (stem.size() < StampLength || !Digits(stem, 0, 4) || stem[4] != '-' || !Digits(stem, 5, 2) || stem[7] != '-' ||
        !Digits(stem, 8, 2) || stem[10] != '_' || !Digits(stem, 11, 6))
        return std::nullopt;
    ArchivedRun run;
    run.file = file;
    // "2024-05-01_134502" becomes "2024-05-01 13:45:02".
    run.time = stem.substr(0, 10) + " " + stem.substr(11, 2) + ":" + stem.substr(13, 2) + ":" + stem.substr(15, 2);
    if (stem.size() > StampLength) {
        // For "_12" after the stamp the size is 20, so digits is 2. At most six digits keeps
        // std::stoi within range.
        const std::size_t digits = stem.size() - StampLength - 1;
        if (stem[StampLength] != '_' || digits == 0 || digits > 6 || !Digits(stem, StampLength + 1, digits))
            return std::nullopt;
        run.sequence = std::stoi(stem.substr(StampLength + 1));
        // The first run of a second has no suffix and keeps sequence 1, so "_1" is refused.
        if (run.sequence < 2) return std::nullopt;
    }
    return run;
}

std::vector<ArchivedRun> ListArchivedRuns(const std::filesystem::path& folder, std::string_view prefix)
{
    std::vector<ArchivedRun> runs;
    std::error_code ec;
    // A folder that is missing or unreadable gives an empty list instead of an exception; an error
    // midway ends the list with what was found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // loop.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        if (auto run = ArchivedRunOf(it->path(), prefix)) runs.push_back(std::move(*run));
    }
    // The time text has fixed width, so comparing it as text is chronological. The sequence
    // compares as a number, putting 10 after 9.
    std::sort(runs.begin(), runs.end(), [](const ArchivedRun& x, const ArchivedRun& y) {
        return x.time != y.time ? x.time < y.time : x.sequence < y.sequence;
    });
    return runs;
}

std::string BesidePrefix(const std::filesystem::path& workingDb) { return Utf8FromPath(workingDb.stem()) + "-"; }

std::vector<ArchivedRun> ListBesideRuns(const std::filesystem::path& workingDb)
{
    auto folder = workingDb.parent_path();
    // A bare file name has no parent path, and iterating an empty path would fail and list
    // nothing.
    if (folder.empty()) folder = ".";
    return ListArchivedRuns(folder, BesidePrefix(workingDb));
}

std::vector<ArchivedRun> ListKeptRuns(const std::filesystem::path& installation)
{
    auto runs = ListArchivedRuns(installation / RunsFolder);
    const auto beside = ListBesideRuns(installation / MeasurementDb);
    runs.insert(runs.end(), beside.begin(), beside.end());
    // Stable, so on equal time and sequence the run in the runs folder stays ahead of the one
    // beside the database.
    std::stable_sort(runs.begin(), runs.end(), [](const ArchivedRun& x, const ArchivedRun& y) {
        return x.time != y.time ? x.time < y.time : x.sequence < y.sequence;
    });
    return runs;
}

std::filesystem::path RunParametersFile(const std::filesystem::path& run)
{
    auto file = run;
    return file.replace_extension(ParametersExtension);
}

std::string RunParametersText(const WorkingParameters& p)
{
    return std::string("[") + ParametersSection + "]\n" + "MaxComponent=" + std::to_string(p.MaxComponent) + "\n" +
           "DiffLimit=" + NumberText(p.DiffLimit) + "\n" + "RoomTemp=" + NumberText(p.RoomTemp) + "\n" +
           "LowTemp=" + NumberText(p.LowTemp) + "\n" + "HighTemp=" + NumberText(p.HighTemp) + "\n";
}

std::optional<WorkingParameters> ReadRunParameters(const std::filesystem::path& run, std::string& problem)
{
    // An empty problem together with no result tells the caller that there is no parameter file,
    // as opposed to a bad one.
    problem.clear();
    const auto file = RunParametersFile(run);
    std::error_code ec;
    // The status is taken without following links, so a symbolic link counts as no file.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return std::nullopt;
    try {
        const ProfileFile ini(file);
        WorkingParameters p;
        std::string bad;
        auto number = [&](const char* key, double& to) {
            const auto text = ini.Read(ParametersSection, key);
            const auto value = text ? ParseDecimal(*text) : std::nullopt;
            // A missing key and an unparsable value are treated alike, and reading goes on so that
            // problem names every bad key at once.
            if (value)
                to = *value;
            else
                bad += (bad.empty() ? "" : ", ") + std::string(key);
        };
        const auto max = ini.Read(ParametersSection, "MaxComponent");
        if (const auto n = max ? ParseInteger(*max) : std::nullopt)
            p.MaxComponent = *n;
        else
            bad = "MaxComponent";
        number("DiffLimit", p.DiffLimit);
        number("RoomTemp", p.RoomTemp);
        number("LowTemp", p.LowTemp);
        number("HighTemp", p.HighTemp);
        // One bad key discards the whole set, so a partly filled p is never returned.
        if (bad.empty()) return p;
        problem = Utf8FromPath(file) + " holds no valid " + bad;
    } catch (const std::exception& e) {
        problem = "cannot read " + Utf8FromPath(file) + ": " + e.what();
    }
    return std::nullopt;
}

}  // namespace driftsort
