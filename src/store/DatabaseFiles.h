#pragma once
#include <array>

namespace driftsort {

// The files SQLite keeps beside a database file. They belong to that file's
// content: whoever removes or replaces the file removes them too.
inline constexpr const char* WalSuffix = "-wal";
inline constexpr const char* ShmSuffix = "-shm";
inline constexpr const char* JournalSuffix = "-journal";
inline constexpr std::array<const char*, 3> SidecarSuffixes{WalSuffix, ShmSuffix, JournalSuffix};

}  // namespace driftsort
