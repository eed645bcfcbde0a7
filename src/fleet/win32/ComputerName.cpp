#include <windows.h>

#include "common/PathText.h"
#include "fleet/FleetSettings.h"

namespace driftsort {

std::string ComputerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return {};
    return Utf8FromPath(std::filesystem::path(std::wstring(name, size)));
}

}  // namespace driftsort
