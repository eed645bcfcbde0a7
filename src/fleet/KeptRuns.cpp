/*
 * Lists the kept runs from two places as one list. The runs folder is read through
 * ListArchivedRuns; files beside the working database are found by their prefix, and ArchivedRunOf
 * reads the rest of the name. Both kinds become KeptRun and are sorted together by time.
 */
#include "fleet/KeptRuns.h"

#include <algorithm>
#include <system_error>

#include "common/InstallationFiles.h"
#include "common/PathText.h"
#include "store/RunArchive.h"

namespace driftsort {

namespace {

KeptRun FromArchived(const ArchivedRun& run)
{
    return KeptRun{run.file, Utf8FromPath(run.file.filename()), run.time, run.sequence};
}

// DData-<stamp>.mdb: the prefix is the working database's own stem.
std::vector<KeptRun> BesideTheDatabase(const std::filesystem::path& installation)
{
    const std::string prefix = Utf8FromPath(std::filesystem::path(MeasurementDb).stem()) + "-";
    std::vector<KeptRun> runs;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list; an error on the way keeps what was found
    // until then.
    for (std::filesystem::directory_iterator it(installation, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which ends the loop: an entry whose type cannot be read is passed
        // over and the walk goes on.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = Utf8FromPath(it->path().filename());
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const auto run = ArchivedRunOf(PathFromUtf8(name.substr(prefix.size())));
        if (!run) continue;
        // The name keeps its prefix, so it differs from that of a run of the same second in the
        // runs folder.
        runs.push_back(KeptRun{it->path(), name, run->time, run->sequence});
    }
    return runs;
}

}  // namespace

std::vector<KeptRun> ListKeptRuns(const std::filesystem::path& installation)
{
    std::vector<KeptRun> runs;
    for (const auto& run : ListArchivedRuns(installation / RunsFolder))
        runs.push_back(FromArchived(run));
    auto beside = BesideTheDatabase(installation);
    runs.insert(runs.end(), beside.begin(), beside.end());
    // The time has a fixed width with the year first, so comparing the texts compares the moments;
    // within one second the sequence decides.
    std::stable_sort(runs.begin(), runs.end(), [](const KeptRun& x, const KeptRun& y) {
        return x.time != y.time ? x.time < y.time : x.sequence < y.sequence;
    });
    return runs;
}

std::filesystem::path ParametersFileOf(const std::filesystem::path& run)
{
    auto file = run;
    file.replace_extension(".ini");
    return file;
}

}  // namespace driftsort
