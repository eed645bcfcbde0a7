#pragma once
#include <filesystem>
#include <string>

#include "TempFolder.h"

namespace driftsort::test {

// The installation the build made for the tests (./x test): the folder named
// by DRIFTSORT_INSTALL, or by DRIFTSORT_WIN_INSTALL for the Windows program.
// Empty when the variable is not set.
std::filesystem::path InstalledProgramFolder();

// A copy of an installation in a temporary folder of the test (by default
// the one the build made for the tests), with its own installation.ini
// naming the stand-ins for drive e: and the host inside the copy (E and
// host), an empty E and no log; the data password stays the one the
// installation was made with.
class Installation {
public:
    Installation();
    // folder: where the copy goes inside the temporary folder (its name may
    // be in any script).
    explicit Installation(const std::filesystem::path& source, const std::filesystem::path& folder = "install");
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }
    // A file of the installation by its UTF-8 name.
    std::filesystem::path File(const std::string& name) const;
    const std::filesystem::path& DriveE() const { return driveE_; }
    const std::filesystem::path& HostFolder() const { return hostFolder_; }
    // The host's script plug-in marker, which makes the program read commands.
    std::filesystem::path Marker() const;
    const std::string& Password() const { return password_; }
    // Rewrites installation.ini with these folders, or with another data password.
    void SetFolders(const std::filesystem::path& driveE, const std::filesystem::path& hostFolder);
    void SetPassword(const std::string& password);
    std::string Log() const;  // driftsort.log

private:
    void WriteSettings();

    TempFolder temp_{"install"};
    std::filesystem::path folder_, driveE_, hostFolder_;
    std::string password_;
    std::string newline_ = "\n";
};

}  // namespace driftsort::test
