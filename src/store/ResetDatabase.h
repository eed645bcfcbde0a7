#pragma once
#include <filesystem>

namespace driftsort {

class DatabaseConnections;
class Log;
class ResultsDataset;
class RunArchive;

// Command code "2": closes the dataset, copies blankDb over measurementDb,
// opens and closes the dataset on blankDb with the results query built from
// diffLimit, then opens it on measurementDb with that query.
//
// blankDb is opened read-only and checked before the copy; the copy is
// written beside measurementDb and renamed over it, so a blank that is
// missing or unreadable, or a copy that fails, keeps the old readings.
// Each failing step is logged and the next one still runs, so that the
// dataset ends open on measurementDb and later batches are stored. Throws
// DatabaseError when the final open fails, or, with the dataset open, when an
// earlier step failed.
//
// With an archive, readings about to be replaced are kept there first (or
// beside measurementDb when the archive's folder cannot take them); readings
// that can be kept nowhere are not replaced: the copy then counts as failed.
void ResetDatabase(ResultsDataset& dataset, DatabaseConnections& connections,
                   const std::filesystem::path& measurementDb, const std::filesystem::path& blankDb, double diffLimit,
                   Log& log, RunArchive* archive = nullptr);

}  // namespace driftsort
