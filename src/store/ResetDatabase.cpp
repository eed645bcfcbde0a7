#include "store/ResetDatabase.h"

#include <optional>
#include <string>
#include <system_error>

#include "common/Log.h"
#include "common/PathText.h"
#include "store/DatabaseConnections.h"
#include "store/FileReplacement.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"
#include "store/RunArchive.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "reset database";

void CopyBlank(DatabaseConnections& connections, const std::filesystem::path& blankDb,
               const std::filesystem::path& measurementDb, Log& log, RunArchive* archive)
{
    // A blank that cannot be read would only destroy the readings.
    connections.Get(blankDb);
    // The copy is complete on disk before the old file is touched.
    const auto replacement = ReplacementFor(measurementDb);
    WriteSyncedCopy(blankDb, replacement);
    const bool keep = archive && archive->HoldsRun(connections, measurementDb);
    if (!connections.Close(measurementDb))
        log.Warning(Unit, "another connection still reads " + Utf8FromPath(measurementDb) + "; its log is discarded");
    if (archive) archive->RemoveLeftovers(measurementDb);
    std::optional<KeptRun> run;
    if (keep) {
        run = archive->Keep(measurementDb);
        if (!run) {
            std::error_code ec;
            std::filesystem::remove(replacement, ec);
            throw DatabaseError("its readings could not be kept anywhere, so it is not replaced");
        }
    }
    try {
        if (!ReplaceDatabaseFile(replacement, measurementDb))
            log.Warning(Unit, "cannot sync the folder of " + Utf8FromPath(measurementDb) +
                                  "; a power cut now may bring the old file back");
    } catch (const DatabaseError&) {
        if (run) archive->Withdraw(*run, measurementDb);
        throw;
    }
    if (archive) archive->RemoveOldest(run ? run->file : std::filesystem::path());
}

}  // namespace

void ResetDatabase(ResultsDataset& dataset, DatabaseConnections& connections,
                   const std::filesystem::path& measurementDb, const std::filesystem::path& blankDb, double diffLimit,
                   Log& log, RunArchive* archive)
{
    const std::string sql = BuildResultsSql(diffLimit);
    std::string failed;

    dataset.Close();
    connections.SetReadOnly(blankDb);
    try {
        CopyBlank(connections, blankDb, measurementDb, log, archive);
    } catch (const DatabaseError& e) {
        log.Error(Unit, std::string("copying the blank database failed; the old readings are kept: ") + e.what());
        failed = "the blank database was not copied";
    }

    try {
        dataset.SetConnection(blankDb);
        dataset.SetQueryText(sql);
        dataset.Open();
        dataset.Close();
    } catch (const DatabaseError& e) {
        log.Error(Unit, std::string("opening the blank database failed: ") + e.what());
        failed += failed.empty() ? "the blank database cannot be opened" : " and cannot be opened";
    }
    connections.Close(blankDb);

    dataset.SetConnection(measurementDb);
    dataset.SetQueryText(sql);
    try {
        dataset.Open();
    } catch (const DatabaseError& e) {
        throw DatabaseError(std::string("reset database: ") + (failed.empty() ? "" : failed + "; ") +
                            "the results cannot be opened: " + e.what());
    }
    if (!failed.empty())
        throw DatabaseError("reset database incomplete: " + failed + " (the results show " +
                            Utf8FromPath(measurementDb) + ")");
}

}  // namespace driftsort
