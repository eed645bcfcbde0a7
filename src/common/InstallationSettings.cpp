#include "common/InstallationSettings.h"

#include "common/ProfileFile.h"

namespace driftsort {

InstallationSettings LoadInstallationSettings(const std::filesystem::path& exeFolder)
{
    InstallationSettings s;
    s.exeFolder = exeFolder;
    const auto file = exeFolder / "installation.ini";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        s.warnings.push_back("no installation.ini in " + exeFolder.string());
        return s;
    }
    auto perms = std::filesystem::status(file, ec).permissions();
    using std::filesystem::perms;
    if (!ec && (perms & (perms::group_read | perms::others_read)) != perms::none)
        s.warnings.push_back(file.string() + " is readable by others than its owner; it holds the data password");

    ProfileFile ini(file);
    auto take = [&](const char* section, const char* key) -> std::string {
        auto v = ini.Read(section, key);
        if (!v || v->empty()) {
            s.warnings.push_back(std::string("installation.ini has no ") + section + "/" + key);
            return {};
        }
        return *v;
    };
    auto driveE = take("folders", "DriveE");
    auto host = take("folders", "HostFolder");
    s.dataPassword = take("database", "DataPassword");
    // Relative folders are taken from the installation, not from wherever the program was started.
    if (!driveE.empty())
        s.driveE = std::filesystem::path(driveE).is_absolute() ? std::filesystem::path(driveE) : exeFolder / driveE;
    if (!host.empty())
        s.hostFolder = std::filesystem::path(host).is_absolute() ? std::filesystem::path(host) : exeFolder / host;
    return s;
}

}  // namespace driftsort
