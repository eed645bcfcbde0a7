#pragma once
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Installation.h"

namespace driftsort::test {

// What a program printed and how it ended.
using ToolRun = CommandRun;

// Runs a program of the installation (or any program file) with the
// arguments, each quoted, and returns its output once it ends.
ToolRun RunTool(const std::filesystem::path& program, const std::vector<std::string>& args,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

// Handles this thread's messages until done() or the time is up.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// DriftSort.exe of an installation, started as its own process.
class WinProgram {
public:
    explicit WinProgram(const Installation& inst, const std::string& exeName = "DriftSort.exe");
    ~WinProgram();
    WinProgram(const WinProgram&) = delete;
    WinProgram& operator=(const WinProgram&) = delete;

    // True once the program answers on DDE.
    bool Start();
    // Only starts the process: for a start that is to end at once.
    bool Launch();
    bool Running() const;
    HANDLE Process() const { return process_.hProcess; }
    const std::filesystem::path& Executable() const { return exe_; }
    // Pumps this thread's messages while it waits, so that windows of the test
    // answer what the program sends them.
    bool WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(15));
    // The process's exit code once it has ended; STILL_ACTIVE before.
    DWORD ExitCode() const;

    // Through driftsort-dde.exe.
    ToolRun Dde(const std::vector<std::string>& args) const;
    std::string Item(const std::string& item) const;  // the first line, as the tool prints it

private:
    std::filesystem::path exe_;
    std::filesystem::path folder_;
    PROCESS_INFORMATION process_{};
};

// The rows of DData.mdb as driftsort-results.exe prints them: h -> fields.
std::map<int, std::vector<std::string>> Results(const Installation& inst, const std::vector<std::string>& args = {});

}  // namespace driftsort::test
