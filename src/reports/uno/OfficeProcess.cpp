#include "reports/uno/OfficeProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "reports/Workbook.h"

namespace driftsort {

OfficeProcess::OfficeProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment)
{
    std::vector<std::string> args{program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The template's formulas read the limit's text (a point before the
    // decimals) with the office's locale: one with a point, whatever the
    // station's own is.
    std::vector<std::string> env;
    auto replaced = [&](const char* e) {
        if (std::strncmp(e, "LC_ALL=", 7) == 0) return true;
        for (const auto& mine : environment)
            if (const auto eq = mine.find('='); eq != std::string::npos && std::strncmp(e, mine.c_str(), eq + 1) == 0)
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    env.emplace_back("LC_ALL=C.UTF-8");
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // A pipe with close-on-exec reports a failed exec from the child.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) throw SpreadsheetError(std::string("pipe: ") + std::strerror(errno));
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        const int e = errno;
        close(report[0]);
        close(report[1]);
        throw SpreadsheetError(std::string("fork: ") + std::strerror(e));
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execve(argv[0], argv.data(), envp.data());
        const int e = errno;
        (void)!write(report[1], &e, sizeof e);
        _exit(127);
    }
    close(report[1]);
    setpgid(pid_, pid_);  // also here, so that Kill() reaches the group at once
    // Readable once the child has ended; its id stays ours until it is reaped.
    endFd_ = int(syscall(SYS_pidfd_open, pid_, 0));
    const int pidfdErrno = errno;
    int childErrno = 0;
    ssize_t n;
    do
        n = read(report[0], &childErrno, sizeof childErrno);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == sizeof childErrno) {
        waitpid(pid_, &status_, 0);
        ended_ = true;
        throw SpreadsheetError("cannot start " + program.string() + ": " + std::strerror(childErrno));
    }
    if (endFd_ < 0) {
        Kill();
        throw SpreadsheetError(std::string("cannot watch the office's end (pidfd_open): ") + std::strerror(pidfdErrno));
    }
}

OfficeProcess::~OfficeProcess()
{
    Kill();
    if (endFd_ >= 0) close(endFd_);
}

bool OfficeProcess::Running()
{
    if (ended_) return false;
    const pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) ended_ = true;
    return !ended_;
}

bool OfficeProcess::WaitUntil(std::chrono::steady_clock::time_point until)
{
    if (!Running()) return true;
    pollfd ended{endFd_, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const int r = poll(&ended, 1, int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (r > 0) break;
        if (r == 0 || errno != EINTR) return !Running();
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) status_ = status;
    ended_ = true;
    return true;
}

void OfficeProcess::Kill()
{
    // Once the leader is reaped its group id may be reused: only signal before.
    if (pid_ <= 0 || ended_) return;
    kill(-pid_, SIGKILL);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) status_ = status;
    ended_ = true;
}

}  // namespace driftsort
