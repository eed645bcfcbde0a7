#pragma once
#include <filesystem>
#include <string>

namespace driftsort {

// Writes a byte copy of from to to (replacing it), readable and writable by
// its owner only, and syncs it to the disk. Throws DatabaseError; a partly written to is removed.
void WriteSyncedCopy(const std::filesystem::path& from, const std::filesystem::path& to);

// The same with text as the content.
void WriteSyncedText(const std::filesystem::path& to, const std::string& text);

// Puts replacement in place of the database file target in one durable rename, after
// removing target's sidecar files (DatabaseFiles.h), which belong to the old
// content and must never be applied to the new one. Throws DatabaseError;
// target is then as it was, apart from those files. False when target is
// replaced but its folder could not be synced.
bool ReplaceDatabaseFile(const std::filesystem::path& replacement, const std::filesystem::path& target);

// The file beside target that a replacement is written to first.
std::filesystem::path ReplacementFor(const std::filesystem::path& target);

}  // namespace driftsort
