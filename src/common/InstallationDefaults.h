#pragma once
#include <filesystem>

namespace driftsort {

// Where drive e: and the host are when installation.ini does not say: the
// real places on Windows, none elsewhere. Each platform's build brings its own.
struct InstallationDefaults {
    std::filesystem::path driveE;
    std::filesystem::path hostFolder;
};

InstallationDefaults DefaultInstallation();

}  // namespace driftsort
