#include "common/DataFolder.h"

#include <cstdlib>
#include <random>
#include <system_error>

#include "common/InstallationFiles.h"
#include "common/PathText.h"
#include "common/ProfileFile.h"
#include "common/ProgramFile.h"

namespace driftsort {

namespace fs = std::filesystem;

namespace {

constexpr const char* SettingsFile = "installation.ini";
constexpr const char* Unit = "data folder";

// The files of a data folder that come from the package, in the order they are made.
const char* const PackageFiles[] = {SettingsFile, "abc.ini", "NewTest_N.SPJ", ReportTemplate, BlankDb};

bool Exists(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Through a partial file of this process, so that a start that is cut short
// leaves no truncated database for the next one to take as complete; linked
// into place, so that of two first starts at once neither replaces a file the
// other has made.
void CopyOwnerOnly(const fs::path& from, const fs::path& to)
{
    const fs::path partial =
        to.parent_path() / ("." + Utf8FromPath(to.filename()) + "." + std::to_string(std::random_device{}()) + ".part");
    std::error_code ec;
    try {
        fs::copy_file(from, partial, fs::copy_options::overwrite_existing);
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_hard_link(partial, to, ec);
        // A folder without hard links takes a rename.
        if (ec && !Exists(to)) fs::rename(partial, to);
        fs::remove(partial, ec);
    } catch (...) {
        fs::remove(partial, ec);
        throw;
    }
}

}  // namespace

InstallationPlace LocateInstallation(const fs::path& programFolder, const std::string& xdgDataHome,
                                     const std::string& home)
{
    InstallationPlace place{programFolder, {}, {}};
    if (Exists(programFolder / SettingsFile)) return place;
    // <prefix>/lib/driftsort -> <prefix>/share/driftsort, also inside an unpacked package.
    fs::path lib = programFolder.lexically_normal();
    if (lib.filename().empty()) lib = lib.parent_path();
    const fs::path defaults = lib.parent_path().parent_path() / "share" / "driftsort";
    if (!Exists(defaults / SettingsFile)) return place;

    fs::path dataHome;
    if (!xdgDataHome.empty() && PathFromUtf8(xdgDataHome).is_absolute())
        dataHome = PathFromUtf8(xdgDataHome);
    else if (!home.empty())
        dataHome = PathFromUtf8(home) / ".local" / "share";
    if (dataHome.empty()) {
        place.warnings.push_back("neither XDG_DATA_HOME nor HOME is set: no data folder; the files are looked for in " +
                                 Utf8FromPath(programFolder));
        return place;
    }
    place.folder = dataHome / "driftsort";
    place.defaults = defaults;
    return place;
}

InstallationPlace LocateInstallationFromEnvironment(const fs::path& programFolder)
{
    return LocateInstallation(programFolder, EnvironmentValue("XDG_DATA_HOME"), EnvironmentValue("HOME"));
}

InstallationPlace LocateRunningInstallation()
{
    return LocateInstallationFromEnvironment(RunningProgramFile().parent_path());
}

fs::path DefaultToolFolder(const InstallationPlace& place) { return place.defaults.empty() ? "." : place.folder; }

void MakeDataFolder(const InstallationPlace& place, Log& log)
{
    for (const auto& w : place.warnings)
        log.Warning(Unit, w);
    if (place.defaults.empty()) return;
    const fs::path& folder = place.folder;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        try {
            fs::create_directories(folder.parent_path());
            // Owner-only from the start: the settings in it hold the data password.
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms::owner_all);
            log.Info(Unit, "made " + Utf8FromPath(folder) + " from " + Utf8FromPath(place.defaults));
        } catch (const std::exception& e) {
            log.Error(Unit, "cannot make the data folder " + Utf8FromPath(folder) + ": " + e.what());
            return;
        }
    }
    auto add = [&](const fs::path& from, const char* name) {
        const fs::path to = folder / name;
        if (Exists(to)) return;
        try {
            CopyOwnerOnly(from, to);
            log.Info(Unit, "made " + Utf8FromPath(to) + " from " + Utf8FromPath(from));
        } catch (const std::exception& e) {
            log.Error(Unit, "cannot make " + Utf8FromPath(to) + " from " + Utf8FromPath(from) + ": " + e.what());
        }
    };
    for (const char* name : PackageFiles)
        add(place.defaults / name, name);
    // The working database starts blank, from the blank this folder holds.
    add(Exists(folder / BlankDb) ? folder / BlankDb : place.defaults / BlankDb, MeasurementDb);
    // A drive e: that the settings put inside the data folder is a part of it.
    try {
        const auto driveE = ProfileFile(folder / SettingsFile).Read("folders", "DriveE");
        if (driveE && !driveE->empty() && !PathFromUtf8(*driveE).has_root_path() &&
            fs::create_directories(folder / PathFromUtf8(*driveE)))
            log.Info(Unit, "made " + Utf8FromPath(folder / PathFromUtf8(*driveE)) + " for drive e:");
    } catch (const std::exception& e) {
        log.Error(Unit, std::string("cannot make the folder for drive e: in the data folder: ") + e.what());
    }
}

}  // namespace driftsort
