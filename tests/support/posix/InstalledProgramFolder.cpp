/*
 * Turns an environment variable into a path, mapping an unset one to empty.
 */
#include <cstdlib>

#include "Installation.h"

namespace driftsort::test {

std::filesystem::path InstalledProgramFolder()
{
    const char* folder = std::getenv("DRIFTSORT_INSTALL");
    return folder ? std::filesystem::path(folder) : std::filesystem::path();
}

}  // namespace driftsort::test
