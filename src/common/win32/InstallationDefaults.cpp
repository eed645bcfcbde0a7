/*
 * Supplies fixed Windows paths as defaults, a drive root coming first.
 */
#include "common/InstallationDefaults.h"

namespace driftsort {

InstallationDefaults DefaultInstallation()
{
    return {std::filesystem::path(L"e:\\"), std::filesystem::path(L"C:\\Program Files\\Ostervane\\Ostervane\\")};
}

}  // namespace driftsort
