/*
 * Builds a new database under a side name, fills it in one transaction and only then swaps it into
 * place, so a failure while building leaves the target untouched. An installation's second
 * database, when it has to be made, is a file copy of the first, put in place by the same swap.
 */
#include "store/BlankDatabase.h"

#include <system_error>

#include "common/InstallationFiles.h"
#include "store/Database.h"
#include "store/DatabaseFiles.h"
#include "store/FileReplacement.h"

namespace driftsort {

namespace {

constexpr int MaxComponents = 1000000;

// The error code is ignored: a file that is missing or cannot be removed does not stop the rest.
void RemoveWithSidecars(const std::filesystem::path& file)
{
    std::error_code ec;
    std::filesystem::remove(file, ec);
    for (const char* suffix : SidecarSuffixes) {
        auto p = file;
        p += suffix;
        std::filesystem::remove(p, ec);
    }
}

}  // namespace

void MakeBlankDatabase(const std::filesystem::path& file, const std::string& password, int components)
{
    // Checked before any file is touched: 0 and 1000001 are refused.
    if (components < 1 || components > MaxComponents)
        throw DatabaseError("the number of components must be between 1 and " + std::to_string(MaxComponents) +
                            ", not " + std::to_string(components));
    const auto replacement = ReplacementFor(file);
    // Leftovers of an interrupted run would make Database::Create refuse the name.
    RemoveWithSidecars(replacement);
    try {
        auto db = Database::Create(replacement, password);
        db->Execute("BEGIN IMMEDIATE");
        db->Execute("CREATE TABLE xxx (h INTEGER NOT NULL UNIQUE, a REAL, b REAL, c REAL)");
        {
            Statement insert = db->Prepare("INSERT INTO xxx (h) VALUES (?)");
            for (int h = 1; h <= components; ++h) {
                insert.Bind(1, std::int64_t{h});
                insert.Step();
                // A stepped statement must be reset before the next value can be bound.
                insert.Reset();
            }
        }
        // Set inside the transaction, so it commits together with the rows; Database::Open refuses
        // a file with another number.
        db->Execute("PRAGMA user_version = " + std::to_string(SchemaVersion));
        db->Execute("COMMIT");
    } catch (...) {
        // Unwinding has already destroyed db here, so the connection no longer holds the files
        // being removed.
        RemoveWithSidecars(replacement);
        throw;
    }
    // Every commit is in the file itself, which stands alone; the emptied
    // journal of the new file is not needed.
    ReplaceDatabaseFile(replacement, file);
    RemoveWithSidecars(replacement);
}

MadeDatabases MakeInstallationDatabases(const std::filesystem::path& folder, const std::string& password,
                                        int components)
{
    MadeDatabases made{folder / BlankDb, folder / MeasurementDb, false};
    MakeBlankDatabase(made.blankDb, password, components);
    std::error_code ec;
    if (!std::filesystem::exists(made.measurementDb, ec)) {
        const auto replacement = ReplacementFor(made.measurementDb);
        WriteSyncedCopy(made.blankDb, replacement);
        ReplaceDatabaseFile(replacement, made.measurementDb);
        made.measurementCreated = true;
    }
    return made;
}

}  // namespace driftsort
