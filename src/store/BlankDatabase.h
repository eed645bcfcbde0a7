#pragma once
#include <filesystem>
#include <string>

namespace driftsort {

inline constexpr int DefaultComponents = 768;

// Writes file anew (replacing it): a keyed database, for its owner only, holding table
// xxx with rows h = 1 … components and no readings, and the layout version.
// Throws DatabaseError; a file already there is then as it was.
void MakeBlankDatabase(const std::filesystem::path& file, const std::string& password, int components);

struct MadeDatabases {
    std::filesystem::path blankDb;
    std::filesystem::path measurementDb;
    bool measurementCreated = false;  // false: an existing one was kept
};

// The databases of an installation folder: a new BlankDb, copied to
// MeasurementDb when that does not exist.
MadeDatabases MakeInstallationDatabases(const std::filesystem::path& folder, const std::string& password,
                                        int components = DefaultComponents);

}  // namespace driftsort
