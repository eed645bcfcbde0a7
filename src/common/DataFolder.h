#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "common/Log.h"

namespace driftsort {

// Where an installation's files are: the settings, the databases, the report
// template, the runs kept, the log. A folder installation keeps them beside
// the program, whose folder holds installation.ini. A package puts the program
// into <prefix>/lib/driftsort and the files it starts from into
// <prefix>/share/driftsort; each user then works in a data folder of their own.
struct InstallationPlace {
    std::filesystem::path folder;    // the installation folder that every file name is appended to
    std::filesystem::path defaults;  // the package's files a data folder is made from; empty for a folder installation
    std::vector<std::string> warnings;
};

// programFolder: the folder of the running program; xdgDataHome and home: the
// values of XDG_DATA_HOME and HOME, empty when unset. A package's data folder
// is $XDG_DATA_HOME/driftsort, or ~/.local/share/driftsort when that is unset
// or not absolute.
InstallationPlace LocateInstallation(const std::filesystem::path& programFolder, const std::string& xdgDataHome,
                                     const std::string& home);

// The same with this process's environment; the second for the running program.
InstallationPlace LocateInstallationFromEnvironment(const std::filesystem::path& programFolder);
InstallationPlace LocateRunningInstallation();

// The folder a tool works on when it is given none: a package's data folder,
// else the current folder.
std::filesystem::path DefaultToolFolder(const InstallationPlace& place);

// For a package: makes the data folder (owner-only) when it does not exist and
// copies into it each of the package's files it lacks; the working database
// starts as a copy of the blank, and a drive e: that the settings name by a
// relative folder is made inside it. A file the folder has is never replaced. What
// was made and what failed go to log; nothing is thrown. place.warnings are
// logged too.
void MakeDataFolder(const InstallationPlace& place, Log& log);

}  // namespace driftsort
