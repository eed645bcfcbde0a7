/*
 * Has a headless office process load a template, save it in Excel 97 format and quit, driven by a
 * plain UNO client. BareUnoReport starts an Office, waits for its pipe, connects, runs
 * LoadAndStore, asks the desktop to terminate and copies the result to the target once the process
 * has ended. Office owns the process and its two descriptors, and its destructor kills whatever is
 * still running, so every way out of an attempt cleans up. One deadline covers the waits for the
 * pipe, the connection and the end.
 */
#include "BareUnoReport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace css;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using rtl::OUString;

namespace driftsort::bench {

namespace {

using Clock = std::chrono::steady_clock;

OUString Text(const std::string& utf8) { return OUString(utf8.data(), sal_Int32(utf8.size()), RTL_TEXTENCODING_UTF8); }
std::string Utf8(const OUString& text) { return rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr(); }

// The path is made absolute against the working directory first, since a file URL cannot hold a
// relative one.
OUString Url(const std::filesystem::path& file)
{
    OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(Text(std::filesystem::absolute(file).string()), url) !=
        osl::FileBase::E_None)
        throw std::runtime_error("no file URL for " + file.string());
    return url;
}

beans::PropertyValue Property(const char* name, const Any& value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// The client's own UNO context, made at the first call and kept for the rest of the process. The
// variable must be set before the bootstrap reads it; the final 0 leaves a value from the
// environment in place.
Reference<uno::XComponentContext> Local()
{
    static const Reference<uno::XComponentContext> context = [] {
        setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" DRIFTSORT_BENCH_URE_DIR "/fundamentalrc", 0);
        return cppu::defaultBootstrap_InitialComponentContext();
    }();
    return context;
}

// Milliseconds left for poll, never below 0: poll takes a negative timeout as wait for ever, so a
// deadline already passed must give 0.
int Remaining(Clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The office in a process group of its own, killed with it unless it ended;
// the kernel says when it ends (its pidfd becomes readable) and when its
// pipe's socket appears (inotify on the socket's folder).
class Office {
public:
    Office(const std::filesystem::path& program, const std::string& pipe, const std::filesystem::path& profile)
    {
        // The office puts the socket of pipe <name> in /tmp, named OSL_PIPE_<uid>_<name>.
        socketName_ = "OSL_PIPE_" + std::to_string(geteuid()) + "_" + pipe;
        // The watch is in place before the office starts, so the creation of its socket cannot be
        // missed. Non-blocking reads let WaitForPipe empty the queue and go back to poll.
        watch_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch_ < 0 || inotify_add_watch(watch_, "/tmp", IN_CREATE) < 0)
            throw std::runtime_error(std::string("inotify on /tmp: ") + std::strerror(errno));
        std::vector<std::string> args{program.string(),
                                      "--headless",
                                      "--invisible",
                                      "--norestore",
                                      "--nologo",
                                      "--nodefault",
                                      "--nolockcheck",
                                      "-env:UserInstallation=" + Utf8(Url(profile)),
                                      "--accept=pipe,name=" + pipe + ";urp;"};
        // These pointers lead into the strings of args, so args must not change or go away before
        // posix_spawn has returned.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_init(&attributes);
        // Group 0 makes the child leader of a new group whose id is its own pid. Kill relies on
        // this to reach processes the office itself starts, and the benchmark stays outside the
        // group.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int e = posix_spawn(&pid_, argv[0], &files, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        // posix_spawn returns its error number instead of setting errno.
        if (e != 0) throw std::runtime_error("cannot start " + program.string());
        // Our child is not reaped by anyone else: its id cannot be reused before this.
        ended_ = int(syscall(SYS_pidfd_open, pid_, 0));
        if (ended_ < 0) throw std::runtime_error(std::string("pidfd_open: ") + std::strerror(errno));
    }
    ~Office()
    {
        Kill();
        close(ended_);
        close(watch_);
    }
    Office(const Office&) = delete;
    Office& operator=(const Office&) = delete;

    // True once the pipe's socket is there; false when the office ended first.
    bool WaitForPipe(Clock::time_point until)
    {
        for (;;) {
            // Waits for the socket and for the office's end together, so an office that quits
            // early is noticed at once and not at the deadline.
            pollfd fds[] = {{watch_, POLLIN, 0}, {ended_, POLLIN, 0}};
            if (poll(fds, 2, Remaining(until)) == 0) throw std::runtime_error("the office made no pipe in time");
            // Looked at before the end of the process: if both are ready in one poll, a socket
            // that did appear still counts.
            if (fds[0].revents & POLLIN) {
                alignas(inotify_event) char buffer[4096];
                ssize_t n;
                while ((n = read(watch_, buffer, sizeof buffer)) > 0)
                    for (char* p = buffer; p < buffer + n;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(p);
                        if (event->len && socketName_ == event->name) return true;
                        // Events vary in length: a fixed header, then len bytes holding the name
                        // and its padding. One read may return several, and other programs' files
                        // in /tmp turn up here too.
                        p += sizeof(inotify_event) + event->len;
                    }
            }
            if (fds[1].revents & POLLIN) return false;
        }
    }
    // The exit status, once ended by the time point.
    std::optional<int> WaitForEnd(Clock::time_point until)
    {
        // A child can be reaped only once, so the status is kept and later calls return it. It is
        // the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS.
        if (status_) return status_;
        pollfd fd{ended_, POLLIN, 0};
        if (poll(&fd, 1, Remaining(until)) <= 0) return std::nullopt;
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_) status_ = status;
        return status_;
    }
    void Kill()
    {
        // Once the office is reaped, its pid may belong to another process, so nothing is
        // signalled after that.
        if (status_) return;
        // The minus sign addresses the whole process group. The waitpid below then reaps the
        // office, so that no zombie is left.
        kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = status;
    }

private:
    pid_t pid_ = -1;
    int watch_ = -1, ended_ = -1;
    std::string socketName_;
    std::optional<int> status_;
};

Reference<uno::XComponentContext> Connect(const std::string& pipe, Clock::time_point until)
{
    auto resolver = bridge::UnoUrlResolver::create(Local());
    const OUString url = Text("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext");
    // The socket is bound a fraction of a millisecond before the office listens on it.
    for (;;) {
        try {
            return Reference<uno::XComponentContext>(resolver->resolve(url), uno::UNO_QUERY_THROW);
        } catch (const connection::NoConnectException&) {
            // Only a refused connection is tried again, and past the deadline that exception goes
            // on to the caller. Other UNO exceptions leave at once.
            if (Clock::now() >= until) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void LoadAndStore(const Reference<frame::XDesktop2>& desktop, const BareReportWork& w)
{
    Reference<frame::XComponentLoader> loader(desktop, uno::UNO_QUERY_THROW);
    // Hidden, no macros, no update of links: the least the office must do to load it.
    Sequence<beans::PropertyValue> load(3);
    load.getArray()[0] = Property("Hidden", Any(true));
    load.getArray()[1] = Property("MacroExecutionMode", Any(sal_Int16(0)));
    load.getArray()[2] = Property("UpdateDocMode", Any(sal_Int16(0)));
    Reference<lang::XComponent> document = loader->loadComponentFromURL(Url(w.templateFile), "_blank", 0, load);
    if (!document.is()) throw std::runtime_error("the office cannot open " + w.templateFile.string());
    Reference<frame::XStorable> storable(document, uno::UNO_QUERY_THROW);
    Sequence<beans::PropertyValue> store(2);
    store.getArray()[0] = Property("FilterName", Any(OUString("MS Excel 97")));
    store.getArray()[1] = Property("Overwrite", Any(true));
    // Stores over the file it was loaded from, hence Overwrite. The template file itself is
    // changed, and BareUnoReport copies it to the target afterwards.
    storable->storeAsURL(storable->getLocation(), store);
    // Closed before the desktop is asked to terminate, so that no open document stands in the way.
    // With true, whoever objects to the close takes over the duty of closing it.
    Reference<util::XCloseable>(document, uno::UNO_QUERY_THROW)->close(true);
}

}  // namespace

void BareUnoReport(const BareReportWork& w)
{
    // Set once, outside the loop, so a restart does not get another 60 seconds.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    Local();
    std::filesystem::create_directories(w.profile);
    static int pipes = 0;
    // A fresh profile asks for one restart (exit code 81) before it answers.
    for (int attempt = 0;; ++attempt) {
        // The pid and a running number give each attempt its own pipe, such as
        // driftsort-bench-4711-1 and then -2, so a socket left by an earlier office is not taken
        // for the new one.
        const std::string pipe = "driftsort-bench-" + std::to_string(getpid()) + "-" + std::to_string(++pipes);
        // Lives for one attempt: continue, break and exceptions all run its destructor before
        // anything else uses the profile.
        Office office(w.office, pipe, w.profile);
        if (!office.WaitForPipe(deadline)) {
            const auto status = office.WaitForEnd(deadline);
            // Accepted on the first attempt only, so a second 81 is an error and the loop cannot
            // go on for ever.
            if (attempt == 0 && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 81) continue;
            throw std::runtime_error("the office ended at start");
        }
        try {
            Reference<uno::XComponentContext> remote = Connect(pipe, deadline);
            Reference<frame::XDesktop2> desktop = frame::Desktop::create(remote);
            LoadAndStore(desktop, w);
            try {
                desktop->terminate();
            } catch (const lang::DisposedException&) {
                // the bridge went down with the office: it ended
            }
        } catch (const uno::Exception& e) {
            // UNO exceptions do not derive from std::exception, so they are turned into one that
            // callers of the benchmark can catch and print.
            throw std::runtime_error("bare UNO client: " + Utf8(e.Message));
        }
        // Waits for the real end of the process, so the office is no longer at work on the file
        // when it is copied.
        if (!office.WaitForEnd(deadline)) throw std::runtime_error("the office did not end when asked");
        break;
    }
    std::filesystem::copy_file(w.templateFile, w.target, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace driftsort::bench
