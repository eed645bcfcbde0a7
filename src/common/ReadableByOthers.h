#pragma once
#include <filesystem>

namespace driftsort {

// Whether users other than the file's owner may read it. Each platform's
// build brings its own: only POSIX permission bits say so reliably.
bool ReadableByOthers(const std::filesystem::path& file);

}  // namespace driftsort
