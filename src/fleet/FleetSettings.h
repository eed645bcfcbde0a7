#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace driftsort {

// The [fleet] section of installation.ini: where this station sends its kept
// runs.
//   Server=        a libpq connection string (host, port, dbname, user), no password
//   PasswordFile=  a file, for its owner only, whose first line is the password
//                  (default: libpq's own, ~/.pgpass)
//   Station=       this station's name on the server (default: the computer's name)
// Without Server= nothing is sent.
struct FleetSettings {
    std::string server;
    std::filesystem::path passwordFile;  // empty: libpq finds the password itself
    std::string station;
    std::vector<std::string> warnings;  // for the log; never holds a password

    bool Enabled() const { return !server.empty() && !station.empty(); }
};

FleetSettings LoadFleetSettings(const std::filesystem::path& exeFolder, const std::string& computerName);

// The password in file: its first line without the line end. Nothing, with
// the reason in error, when the file cannot be read, is empty, or others
// than its owner can read it.
std::optional<std::string> ReadPasswordFile(const std::filesystem::path& file, std::string& error);

// This computer's name, as the platform gives it; empty when it has none.
std::string ComputerName();

}  // namespace driftsort
