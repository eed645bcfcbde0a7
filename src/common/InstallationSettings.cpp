/*
 * Builds the settings in layers: the platform's defaults first, then the entries of
 * installation.ini that have a value. Problems found on the way are collected as warnings in the
 * result, so the caller has to pass them on to a log.
 */
#include "common/InstallationSettings.h"

#include "common/Conversions.h"
#include "common/InstallationDefaults.h"
#include "common/PathText.h"
#include "common/ProfileFile.h"
#include "common/ReadableByOthers.h"

namespace driftsort {

InstallationSettings LoadInstallationSettings(const std::filesystem::path& exeFolder)
{
    InstallationSettings s;
    s.exeFolder = exeFolder;
    const InstallationDefaults defaults = DefaultInstallation();
    s.driveE = defaults.driveE;
    s.hostFolder = defaults.hostFolder;
    const auto file = exeFolder / "installation.ini";
    std::error_code ec;
    // An error while looking counts as a missing file too; the defaults then stand and the
    // password stays empty.
    if (!std::filesystem::exists(file, ec)) {
        s.warnings.push_back("no installation.ini in " + Utf8FromPath(exeFolder));
        return s;
    }
    if (ReadableByOthers(file))
        s.warnings.push_back(Utf8FromPath(file) + " is readable by others than its owner; it holds the data password");

    ProfileFile ini(file);
    // A missing entry with a default of the platform is no fault.
    auto take = [&](const char* section, const char* key, bool hasDefault) -> std::string {
        auto v = ini.Read(section, key);
        // An entry that is present but empty is treated like a missing one.
        if (!v || v->empty()) {
            if (!hasDefault) s.warnings.push_back(std::string("installation.ini has no ") + section + "/" + key);
            return {};
        }
        return *v;
    };
    auto driveE = take("folders", "DriveE", !s.driveE.empty());
    auto host = take("folders", "HostFolder", !s.hostFolder.empty());
    s.dataPassword = take("database", "DataPassword", false);
    // KeepRuns is optional: absent or blank, it leaves 1000 without a warning. 0 is accepted,
    // while a negative number leaves 1000 and is reported.
    if (auto keep = ini.Read("database", "KeepRuns"); keep && !Trim(*keep).empty()) {
        const auto n = ParseInteger(Trim(*keep));
        if (n && *n >= 0)
            s.keepRuns = *n;
        else
            s.warnings.push_back("installation.ini database/KeepRuns is not a count of runs: \"" + *keep + "\"; " +
                                 std::to_string(s.keepRuns) + " are kept");
    }
    // Relative folders are taken from the installation, not from wherever the program was started.
    auto folder = [&](const std::string& text) {
        const auto path = PathFromUtf8(text);
        return path.is_absolute() ? path : exeFolder / path;
    };
    // The check protects the default: an empty text would otherwise resolve to the installation
    // folder itself.
    if (!driveE.empty()) s.driveE = folder(driveE);
    if (!host.empty()) s.hostFolder = folder(host);
    return s;
}

}  // namespace driftsort
