#pragma once
#include <filesystem>

namespace driftsort {

// Names made, renamed or removed in a folder reach the disk only when the
// folder itself is synced; until then a power cut can undo them even though
// the files' contents are on the disk. Each platform's build brings its own.

// Makes the names in folder durable. Throws std::system_error.
void SyncFolder(const std::filesystem::path& folder);

// Renames from to to, replacing a file there, and makes the new name (and
// the old one's going) durable. Throws std::system_error when the rename
// fails, from is then as it was; false when the rename is done but could not
// be made durable.
[[nodiscard]] bool RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace driftsort
