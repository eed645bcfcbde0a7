/*
 * Tests a file's POSIX read bits for group and others; a failed status query answers false.
 */
#include "common/ReadableByOthers.h"

namespace driftsort {

bool ReadableByOthers(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto mode = std::filesystem::status(file, ec).permissions();
    using std::filesystem::perms;
    return !ec && (mode & (perms::group_read | perms::others_read)) != perms::none;
}

}  // namespace driftsort
