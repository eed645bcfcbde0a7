// Child processes through posix_spawn; a kill is SIGKILL.
#include "ChildProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

extern char** environ;

namespace driftsort::test {

bool HasPosixShell() { return true; }

CommandRun RunShell(const std::string& command)
{
    CommandRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // A count of 0 means the end of the output, and appending by length keeps any zero bytes.
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    // pclose waits for the shell and returns a wait status, not an exit code: exit 3 has to be
    // unpacked to 3, and a death by signal gives -1.
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::filesystem::path ProgramFile(const std::filesystem::path& folder, const std::string& name)
{
    return folder / name;
}

std::vector<std::string> RunUntilDoneThenKill(const std::filesystem::path& program,
                                              const std::vector<std::string>& args, bool& killed)
{
    killed = false;
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in all, which must stay unchanged until the spawn.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return {"pipe failed"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its write end; while it held it, fgets would not see the end of the
    // output after the program ended.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return {"spawn failed"};
    }
    std::vector<std::string> lines;
    FILE* out = fdopen(fds[0], "r");
    char line[256];
    // A line longer than 255 characters arrives in several pieces.
    while (std::fgets(line, sizeof line, out)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (text == "done") break;
        lines.push_back(text);
    }
    // A program that has already ended keeps its pid until waitpid, so this cannot hit another
    // process. Its status then shows a normal exit and killed becomes false.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::fclose(out);
    killed = WIFSIGNALED(status);
    return lines;
}

}  // namespace driftsort::test
