/*
 * Gathers the fleet settings from installation.ini and reads the password from its own file.
 * Neither function throws for a missing setting or a refused password file: the first collects
 * warnings, the second fills error. The password never enters FleetSettings, only the path to it.
 */
#include "fleet/FleetSettings.h"

#include <fstream>

#include "common/Conversions.h"
#include "common/PathText.h"
#include "common/ProfileFile.h"
#include "common/ReadableByOthers.h"

namespace driftsort {

FleetSettings LoadFleetSettings(const std::filesystem::path& exeFolder, const std::string& computerName)
{
    FleetSettings s;
    const ProfileFile ini(exeFolder / "installation.ini");
    const auto server = ini.Read("fleet", "Server");
    const auto passwordFile = ini.Read("fleet", "PasswordFile");
    const auto station = ini.Read("fleet", "Station");
    if (!server || server->empty()) {
        // A section without any of these keys is the plain "not used" case and stays silent; only
        // a partly filled one warns.
        if ((passwordFile && !passwordFile->empty()) || (station && !station->empty()))
            s.warnings.push_back("installation.ini [fleet] has no Server=; no run is sent to a fleet server");
        return s;
    }
    s.server = *server;
    if (passwordFile && !passwordFile->empty()) {
        const auto p = PathFromUtf8(*passwordFile);
        // A relative path counts from the program's folder, not from the current directory.
        s.passwordFile = p.is_absolute() ? p : exeFolder / p;
    }
    s.station = station && !station->empty() ? *station : Trim(computerName);
    if (s.station.empty())
        s.warnings.push_back("installation.ini [fleet] has no Station= and the computer has no name; no run is sent");
    return s;
}

std::optional<std::string> ReadPasswordFile(const std::filesystem::path& file, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the password file " + Utf8FromPath(file);
        return std::nullopt;
    }
    // Tested before anything is read, so a refused file yields no password.
    if (ReadableByOthers(file)) {
        error = "the password file " + Utf8FromPath(file) + " is readable by others than its owner; it is not used";
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    // Binary mode keeps the \r of a CRLF line, and getline removes only the \n. Spaces stay, as
    // they may belong to the password.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty()) {
        error = "the password file " + Utf8FromPath(file) + " holds no password on its first line";
        return std::nullopt;
    }
    return line;
}

}  // namespace driftsort
