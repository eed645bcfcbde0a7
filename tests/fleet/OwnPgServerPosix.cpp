// The tests' own server on POSIX: initdb and pg_ctl, as nobody when the tests run as root.
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "PgTestServer.h"

extern char** environ;

namespace driftsort::test {

namespace fs = std::filesystem;

namespace {

std::string Bin(const std::string& program)
{
    const char* bin = std::getenv("DRIFTSORT_PG_BIN");
    return std::string(bin && *bin ? bin : "/usr/lib/postgresql/15/bin") + "/" + program;
}

// initdb and the server refuse to run as root, so in that case RunProgram starts them as nobody.
bool AsRoot() { return geteuid() == 0; }

// Runs argv, as nobody when the tests run as root, its output into log; its exit status.
int RunProgram(std::vector<std::string> argv, const fs::path& log)
{
    if (AsRoot()) argv.insert(argv.begin(), {"runuser", "-u", "nobody", "--"});
    // args points into the strings of argv, so argv must be complete, runuser included, before
    // this loop, and stay unchanged until the spawn.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order, before the program starts: the log is opened
    // with the tests' rights, so nobody needs no access to it, and stderr then follows stdout.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit status; -1 makes it count as failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void GiveToNobody(const fs::path& path)
{
    if (!AsRoot()) return;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
        throw std::runtime_error("cannot give " + path.string() + " to nobody");
}

std::string RandomPassword()
{
    std::random_device random;
    // 25 small letters, 24 capitals and 8 digits make the 57 characters; l, I, O, 0 and 1 are left
    // out. Without spaces or quotes the password can stand in a connection string as it is.
    const char* letters = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string p;
    for (int i = 0; i < 24; ++i)
        p += letters[random() % 57];
    return p;
}

}  // namespace

bool OwnPgServersAvailable() { return true; }

OwnPgServer::OwnPgServer()
{
    char pattern[] = "/tmp/driftsort-pg-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for a server");
    folder_ = pattern;
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::path server = folder_ / "server";
    fs::create_directory(server);
    fs::permissions(server, fs::perms::owner_all);
    GiveToNobody(server);
    const std::string password = RandomPassword();
    // The password is written twice: this copy stays for the tests' logins, the one in server/ is
    // for initdb, which may run as nobody, and is removed whether initdb succeeds or not.
    std::ofstream(folder_ / "password") << password << "\n";
    fs::permissions(folder_ / "password", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path initial = server / "initial-password";
    std::ofstream(initial) << password << "\n";
    GiveToNobody(initial);
    const int rc =
        RunProgram({Bin("initdb"), "-D", (server / "data").string(), "-U", "fleet", "--pwfile=" + initial.string(),
                    "--auth-local=scram-sha-256", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"},
                   folder_ / "initdb.log");
    fs::remove(initial);
    if (rc != 0) throw std::runtime_error("initdb failed; see " + (folder_ / "initdb.log").string());
    // libpq takes a host that begins with a slash as a socket folder. Without TCP, 5432 only names
    // the socket file, so servers in different folders do not collide. Start reads server_.host,
    // so this comes first.
    server_ = PgServer{server.string(), "5432", "fleet", folder_ / "password"};
    Start();
}

OwnPgServer::~OwnPgServer()
{
    try {
        if (running_) Kill();
    } catch (const std::exception&) {
    }
    std::error_code ec;
    if (!std::getenv("DRIFTSORT_KEEP")) fs::remove_all(folder_, ec);
}

void OwnPgServer::Control(const std::vector<std::string>& args)
{
    // -w waits up to 60 seconds for the action to finish, so Start returns with a server that
    // takes connections. args must end with the action, as the message takes its name from there.
    std::vector<std::string> argv{Bin("pg_ctl"), "-D", (folder_ / "server" / "data").string(), "-w", "-t", "60"};
    argv.insert(argv.end(), args.begin(), args.end());
    // pg_ctl's own output goes beside the server's log, which is the server's user's.
    if (RunProgram(argv, folder_ / "pg_ctl.log") != 0)
        throw std::runtime_error("pg_ctl " + args.back() + " failed; see " + (folder_ / "pg_ctl.log").string());
}

void OwnPgServer::Start()
{
    Control({"-l", (folder_ / "server" / "log").string(), "-o",
             "-k " + server_.host + " -c listen_addresses='' -c max_connections=40", "start"});
    running_ = true;
}

void OwnPgServer::Stop()
{
    Control({"-m", "fast", "stop"});
    running_ = false;
}

void OwnPgServer::Kill()
{
    Control({"-m", "immediate", "stop"});
    running_ = false;
}

}  // namespace driftsort::test
