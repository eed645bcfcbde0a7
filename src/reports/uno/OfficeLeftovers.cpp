#include "reports/uno/OfficeLeftovers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <regex>
#include <system_error>
#include <vector>

namespace driftsort {

namespace {

constexpr const char* PipePrefix = "driftsort-";

// The office puts its pipes' sockets here, named OSL_PIPE_<uid>_<pipe>; the
// second folder when the first cannot be written.
const char* const SocketFolders[] = {"/tmp", "/var/tmp"};

std::string SocketPrefix() { return "OSL_PIPE_" + std::to_string(geteuid()) + "_"; }

bool Mine(const std::filesystem::path& file, bool (*kind)(mode_t))
{
    struct stat st {};
    return lstat(file.c_str(), &st) == 0 && kind(st.st_mode) && st.st_uid == geteuid();
}

bool IsRegular(mode_t m) { return S_ISREG(m); }
bool IsSocket(mode_t m) { return S_ISSOCK(m); }

// Entries of a folder; one that vanishes or cannot be read is left out.
std::vector<std::filesystem::path> Entries(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    return entries;
}

}  // namespace

void RemoveSaveLeftovers(const std::filesystem::path& documentFolder)
{
    // The office's temporary names: "lu", its process id and a few letters or digits.
    static const std::regex name("lu[0-9a-z]+\\.tmp");
    for (const auto& entry : Entries(documentFolder)) {
        if (!std::regex_match(entry.filename().string(), name) || !Mine(entry, IsRegular)) continue;
        std::error_code ec;
        std::filesystem::remove(entry, ec);
    }
}

std::string NewPipeName()
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return PipePrefix + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + std::to_string(random());
}

void RemovePipeSocket(const std::string& pipeName)
{
    for (const char* folder : SocketFolders) {
        const auto socket = std::filesystem::path(folder) / (SocketPrefix() + pipeName);
        std::error_code ec;
        if (Mine(socket, IsSocket)) std::filesystem::remove(socket, ec);
    }
}

std::filesystem::path PipeSocket(const std::string& pipeName)
{
    for (const char* folder : SocketFolders)
        if (access(folder, W_OK) == 0) return std::filesystem::path(folder) / (SocketPrefix() + pipeName);
    return std::filesystem::path(SocketFolders[0]) / (SocketPrefix() + pipeName);
}

void RemoveStalePipes()
{
    // OSL_PIPE_<uid>_driftsort-<pid>-...: stale once process <pid> has ended.
    static const std::regex name("OSL_PIPE_([0-9]+)_driftsort-([0-9]+)-[0-9]+-[0-9]+");
    const std::string uid = std::to_string(geteuid());
    for (const char* folder : SocketFolders)
        for (const auto& entry : Entries(folder)) {
            std::smatch m;
            const std::string file = entry.filename().string();
            if (!std::regex_match(file, m, name) || m[1] != uid || m[2].length() > 9 || !Mine(entry, IsSocket))
                continue;
            const long pid = std::stol(m[2]);
            // A process id in use again is left alone: its socket may be that program's.
            if (pid <= 0 || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
            std::error_code ec;
            std::filesystem::remove(entry, ec);
        }
}

}  // namespace driftsort
