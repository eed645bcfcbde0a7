/*
 * Runs the installed program and its command line tools as real processes and waits for them while
 * handling window messages. WinProgram starts the main program and takes it as ready once a DDE
 * conversation opens; Dde, Item and Results each run a separate tool through RunTool and use its
 * output. Waiting goes through DdemlClient::Pump, so this thread can still answer messages from
 * those processes.
 */
#include "WinProgram.h"

#include <gtest/gtest.h>

#include "DdemlClient.h"
#include "PipedChild.h"
#include "ResultsCsv.h"
#include "common/PathText.h"

namespace fs = std::filesystem;

namespace driftsort::test {

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    while (!done()) {
        if (GetTickCount64() > end) return false;
        DdemlClient::Pump(10);
    }
    return true;
}

ToolRun RunTool(const fs::path& program, const std::vector<std::string>& args, std::chrono::milliseconds limit)
{
    PipedChild child;
    ToolRun run;
    if (!child.Start(program, args, program.parent_path())) {
        run.out = "cannot start " + Utf8FromPath(program);
        return run;
    }
    // The pipe is read while the tool runs, and messages are handled meanwhile.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    while (child.Running()) {
        if (GetTickCount64() > end) {
            // The run then normally reports exit code 99, with the output gathered so far.
            child.Terminate(99);
            break;
        }
        // Emptied on every round, since a tool that fills the pipe would block in its write and
        // never end.
        child.ReadAvailable(run.out);
        DdemlClient::Pump(5);
    }
    // Picks up what was written between the last round and the end of the process.
    child.ReadAvailable(run.out);
    run.exitCode = static_cast<int>(child.Wait(5000));
    return run;
}

WinProgram::WinProgram(const Installation& inst, const std::string& exeName)
    : exe_(inst.File(exeName)), folder_(inst.Folder())
{
    // Another name gets its own copy of the executable beside the first; an existing file is used
    // as it is.
    if (exeName != "DriftSort.exe" && !fs::exists(exe_)) fs::copy_file(inst.File("DriftSort.exe"), exe_);
}

WinProgram::~WinProgram()
{
    if (process_.hProcess) {
        if (Running()) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 5000);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
}

bool WinProgram::Launch()
{
    std::wstring commandLine = CommandLineArgument(exe_.wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(exe_.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder_.wstring().c_str(), &startup, &process_) != FALSE;
}

bool WinProgram::Start()
{
    if (!Launch()) return false;
    // The service name follows the file name: DriftSort.exe is asked for as "DriftSort".
    const std::string service = Utf8FromPath(exe_.stem());
    return WaitFor(
               [&] {
                   // An early exit stops the wait at once instead of using up the 20 seconds; the
                   // Running() after the wait then turns it into false.
                   if (!Running()) return true;
                   DdemlClient probe;
                   std::string error;
                   return probe.Connect(service, "ff", error);
               },
               std::chrono::seconds(20)) &&
           Running();
}

bool WinProgram::Running() const
{
    return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

bool WinProgram::WaitForExit(std::chrono::milliseconds limit)
{
    return WaitFor([&] { return !Running(); }, limit);
}

DWORD WinProgram::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (process_.hProcess) GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

ToolRun WinProgram::Dde(const std::vector<std::string>& args) const
{
    return RunTool(folder_ / "driftsort-dde.exe", args, std::chrono::seconds(20));
}

std::string WinProgram::Item(const std::string& item) const
{
    const auto run = Dde({"request", item});
    // Without a line break find gives npos, and the whole output is returned.
    return run.out.substr(0, run.out.find("\r\n"));
}

std::map<int, std::vector<std::string>> Results(const Installation& inst, const std::vector<std::string>& args)
{
    std::vector<std::string> all = args;
    // The tool takes the folder as its last argument, after the caller's own.
    all.push_back(Utf8FromPath(inst.Folder()));
    return ResultRows(RunTool(inst.File("driftsort-results.exe"), all).out);
}

}  // namespace driftsort::test
