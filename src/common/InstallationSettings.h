#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "common/PathText.h"

namespace driftsort {

// installation.ini beside the executable: where drive e: and the host
// folder are on this machine, and the password of the data files.
struct InstallationSettings {
    std::filesystem::path exeFolder;  // with the files of the installation
    std::filesystem::path driveE;
    std::filesystem::path hostFolder;
    std::string dataPassword;
    int keepRuns = 1000;                // replaced working databases kept in runs/; 0 keeps none
    std::vector<std::string> warnings;  // for the log; never holds the password

    std::filesystem::path File(const std::string& name) const { return exeFolder / PathFromUtf8(name); }
};

// Reads exeFolder/installation.ini. Missing entries stay empty and are
// named in warnings, as is a file that others than its owner can read.
InstallationSettings LoadInstallationSettings(const std::filesystem::path& exeFolder);

}  // namespace driftsort
