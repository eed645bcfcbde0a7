#pragma once
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace driftsort::test {

// One argument of a command line, quoted as the C runtime splits it again.
std::wstring CommandLineArgument(const std::wstring& arg);

// A program started with its standard output into a pipe of this process
// (its standard error and input are this process's). Ended by force, if it
// still runs, when this goes.
class PipedChild {
public:
    PipedChild() = default;
    ~PipedChild();
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    // args are UTF-8; the child starts in folder when one is given.
    bool Start(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& folder = {});
    // Appends what the child wrote: waits for some (false at the pipe's end),
    // or takes only what is there.
    bool Read(std::string& out);
    void ReadAvailable(std::string& out);
    bool Running() const;
    // Ends it by force; true when it still ran.
    bool Terminate(UINT code);
    // Waits for the end, at most limitMs; the exit code, or STILL_ACTIVE.
    DWORD Wait(DWORD limitMs);

private:
    PROCESS_INFORMATION process_{};
    HANDLE readEnd_ = nullptr;
};

}  // namespace driftsort::test
