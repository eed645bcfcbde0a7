/*
 * Builds a disposable copy of an installation and keeps its settings file in step with what a test
 * asks for. The constructor copies the source tree, takes over its password and line endings,
 * empties the run-time leftovers and then writes settings for the copy. SetFolders and SetPassword
 * change one part of the state and rewrite the whole file from the members, so the other part
 * stays as it was.
 */
#include "Installation.h"

#include <stdexcept>

#include "FileText.h"
#include "common/InstallationSettings.h"
#include "common/PathText.h"

namespace driftsort::test {

namespace fs = std::filesystem;

Installation::Installation() : Installation(InstalledProgramFolder()) {}

Installation::Installation(const fs::path& source, const fs::path& folder)
{
    // Checked before anything is copied. An unset variable arrives here as an empty path and gets
    // the same message as a folder without settings.
    if (source.empty() || !fs::exists(source / "installation.ini"))
        throw std::runtime_error("no installation for the tests at \"" + Utf8FromPath(source) +
                                 "\"; run them through ./x test");
    folder_ = temp_ / folder;
    fs::create_directories(folder_);
    // File by file: MinGW's recursive copy does not make the folders.
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        // The iterator gives a folder before its contents, so the target folder exists by the time
        // its files are copied.
        const fs::path to = folder_ / fs::relative(entry.path(), source);
        if (entry.is_directory()) {
            fs::create_directories(to);
            fs::permissions(to, entry.status().permissions());
        } else {
            fs::copy_file(entry.path(), to);
        }
    }
    const std::string settings = FileText(source / "installation.ini");
    // One CR anywhere in the source's settings is enough for the rewritten file to use CR LF
    // throughout.
    if (settings.find('\r') != std::string::npos) newline_ = "\r\n";
    password_ = LoadInstallationSettings(source).dataPassword;
    fs::remove(folder_ / "driftsort.log");
    fs::remove_all(folder_ / "E");
    fs::create_directories(folder_ / "E");
    // Comes last because it writes the settings, which need the password and the line ending read
    // above.
    SetFolders(folder_ / "E", folder_ / "host");
}

fs::path Installation::File(const std::string& name) const { return folder_ / PathFromUtf8(name); }

fs::path Installation::Marker() const { return hostFolder_ / "plugins" / PathFromUtf8("脚本插件") / "KeyFunc.SCP"; }

void Installation::SetFolders(const fs::path& driveE, const fs::path& hostFolder)
{
    driveE_ = driveE;
    hostFolder_ = hostFolder;
    WriteSettings();
}

void Installation::SetPassword(const std::string& password)
{
    password_ = password;
    WriteSettings();
}

// Folders inside the copy are named relative to it, as the installation
// names its stand-ins: the copy then works wherever its program sees it (a
// Windows installation copied on Linux runs under Wine).
void Installation::WriteSettings()
{
    auto named = [&](const fs::path& folder) {
        // With the copy at /t/install, /t/install/E becomes E, while /data/E gives a path starting
        // with .. and is written as it was passed. The result is empty when no relative path can
        // be formed, as between two Windows drives.
        const fs::path inside = folder.lexically_relative(folder_);
        return Utf8FromPath(!inside.empty() && *inside.begin() != ".." ? inside : folder);
    };
    const std::string& n = newline_;
    WriteText(folder_ / "installation.ini", "[folders]" + n + "DriveE=" + named(driveE_) + n +
                                                "HostFolder=" + named(hostFolder_) + n + "[database]" + n +
                                                "DataPassword=" + password_ + n);
    fs::permissions(folder_ / "installation.ini", fs::perms::owner_read | fs::perms::owner_write);
}

std::string Installation::Log() const { return FileText(folder_ / "driftsort.log"); }

}  // namespace driftsort::test
