#pragma once
#include <filesystem>

namespace driftsort::test {

// Sets or clears the immutable flag, which keeps even root from writing,
// renaming or removing the file; false when this file system or this
// process cannot.
bool SetImmutable(const std::filesystem::path& file, bool on);

}  // namespace driftsort::test
