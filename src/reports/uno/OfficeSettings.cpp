/*
 * Chooses the office program and its profile folder: built-in defaults, each replaced by a
 * non-empty value from installation.ini in the given folder.
 */
#include "reports/uno/OfficeSettings.h"

#include "common/PathText.h"
#include "common/ProfileFile.h"

namespace driftsort {

OfficeOptions LoadOfficeOptions(const std::filesystem::path& exeFolder)
{
    OfficeOptions o{DefaultOffice, exeFolder / DefaultProfileFolder};
    const ProfileFile ini(exeFolder / "installation.ini");
    if (auto office = ini.Read("report", "Office"); office && !office->empty()) o.program = PathFromUtf8(*office);
    if (auto profile = ini.Read("report", "Profile"); profile && !profile->empty()) {
        const auto p = PathFromUtf8(*profile);
        // With /opt/app as exeFolder, p1 becomes /opt/app/p1.
        o.profile = p.is_absolute() ? p : exeFolder / p;
    }
    return o;
}

}  // namespace driftsort
