#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace driftsort::test {

// What a command printed on its standard output, and its exit code (-1 when
// it did not end by itself).
struct CommandRun {
    int exitCode = -1;
    std::string out;
};

// Whether this platform has the POSIX shell that RunShell needs; tests that
// need it skip elsewhere.
bool HasPosixShell();
// s as one word of the POSIX shell.
inline std::string ShellQuoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
// Runs a command line through the POSIX shell and reads its output to the end.
CommandRun RunShell(const std::string& command);

// How a program file is named on this platform: name, or name.exe.
std::filesystem::path ProgramFile(const std::filesystem::path& folder, const std::string& name);

// Starts program with args (UTF-8), reads its output lines until "done" and
// kills it at once, as a station losing power would end it. killed says
// whether it was still running then.
std::vector<std::string> RunUntilDoneThenKill(const std::filesystem::path& program,
                                              const std::vector<std::string>& args, bool& killed);

}  // namespace driftsort::test
