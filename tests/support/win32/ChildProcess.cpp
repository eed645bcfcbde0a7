// Child processes on Windows; a kill is TerminateProcess, which ends a
// process as abruptly as SIGKILL.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include "PipedChild.h"

namespace driftsort::test {

bool HasPosixShell() { return false; }

CommandRun RunShell(const std::string& command)
{
    // Reached only by a test that forgot to skip without a POSIX shell.
    ADD_FAILURE() << "no POSIX shell to run: " << command;
    return {};
}

std::filesystem::path ProgramFile(const std::filesystem::path& folder, const std::string& name)
{
    return folder / (name + ".exe");
}

std::vector<std::string> RunUntilDoneThenKill(const std::filesystem::path& program,
                                              const std::vector<std::string>& args, bool& killed)
{
    killed = false;
    PipedChild child;
    if (!child.Start(program, args)) return {"spawn failed"};
    std::vector<std::string> lines;
    std::string pending;
    bool done = false;
    while (!done && child.Read(pending)) {
        for (std::size_t end; !done && (end = pending.find('\n')) != std::string::npos;) {
            std::string text = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (text == "done")
                done = true;
            else
                lines.push_back(text);
        }
    }
    killed = child.Terminate(137);
    child.Wait(INFINITE);
    return lines;
}

}  // namespace driftsort::test
