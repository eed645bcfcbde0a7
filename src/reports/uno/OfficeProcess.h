#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace driftsort {

// The office as a child process that cannot outlive this one: it leads its
// own process group (so its helpers end with it) and gets SIGKILL when the
// thread that started it ends, which covers this program being killed.
class OfficeProcess {
public:
    // Throws SpreadsheetError when the program cannot be started. environment:
    // NAME=value settings added to this process's own.
    OfficeProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {});
    ~OfficeProcess();  // kills the group unless it has ended
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // True while the process runs; reaps it once it has ended.
    bool Running();
    int ExitStatus() const { return status_; }  // as waitpid gives it, once ended
    // Waits for the end until the time point, as the kernel reports it (no
    // timer); false if it still runs.
    bool WaitUntil(std::chrono::steady_clock::time_point until);
    // A descriptor that becomes readable when the process ends (a pidfd), for poll().
    int EndDescriptor() const { return endFd_; }
    // Kills the whole group and reaps the process.
    void Kill();

private:
    pid_t pid_ = -1;
    int endFd_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

}  // namespace driftsort
