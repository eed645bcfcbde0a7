/*
 * Runs one private office from start to end under a single deadline. The constructor starts the
 * process, waits until its pipe's socket shows up, connects through the local UNO runtime and
 * fetches the desktop. Meanwhile a watchdog thread sleeps until the deadline and then kills the
 * office's process group, which makes blocked calls fail instead of hanging. The two threads share
 * the atomics group_ and timedOut_, and stop_ under the mutex. Terminate() is the orderly end; the
 * destructor cleans up after whatever happened before.
 */
#include "reports/uno/OfficeSession.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <cppuhelper/bootstrap.hxx>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "reports/Workbook.h"
#include "reports/uno/OfficeLeftovers.h"
#include "reports/uno/PipeWatch.h"
#include "reports/uno/UnoText.h"

using namespace css;
using css::uno::Reference;

namespace driftsort {

namespace {

// The office asks for one restart when a fresh profile first syncs its extensions.
constexpr int RestartRequested = 81;
// Connections refused once the socket is there, before the office is taken to have failed.
constexpr int MaxRefusals = 1000;

// Built once, at the first call; if that throws, the static stays unset and the next call tries
// again.
Reference<uno::XComponentContext> LocalContext()
{
    // Without it the local runtime finds no types and Desktop::create crashes.
    static const Reference<uno::XComponentContext> context = [] {
        // The last argument, 0, lets a value already in the environment win.
        setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" DRIFTSORT_URE_PROGRAM_DIR "/fundamentalrc", 0);
        return cppu::defaultBootstrap_InitialComponentContext();
    }();
    return context;
}

// Turns a raw waitpid status into words: 20736 (81 * 256) gives "exit code 81", and 9 gives
// "signal 9".
std::string Status(int status)
{
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace

OfficeSession::OfficeSession(const OfficeOptions& options, std::chrono::steady_clock::time_point deadline)
    : deadline_(deadline)
{
    try {
        StartAndConnect(options);
    } catch (...) {
        // The destructor does not run for a constructor that throws, and destroying a thread still
        // joinable would end the program, so the watchdog is stopped and joined here.
        if (watchdog_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            wake_.notify_all();
            watchdog_.join();
        }
        desktop_.clear();
        remote_.clear();
        process_.reset();
        if (!pipe_.empty()) RemovePipeSocket(pipe_);
        throw;
    }
}

void OfficeSession::StartAndConnect(const OfficeOptions& options)
{
    if (!std::filesystem::exists(options.program))
        throw SpreadsheetError("no office program at " + options.program.string());
    std::error_code ec;
    std::filesystem::create_directories(options.profile, ec);
    // The office's scratch files in a folder of its own, emptied at each start:
    // what an office killed at work left there goes then.
    const auto scratch = options.profile / "tmp";
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch, ec);
    Reference<uno::XComponentContext> local;
    try {
        local = LocalContext();
    } catch (const uno::Exception& e) {
        throw SpreadsheetError("the local UNO runtime does not start: " + Utf8(e.Message));
    }
    // At most two rounds: only the first may ask for a restart, so a second exit with 81 is
    // reported as a failure.
    for (int attempt = 0;; ++attempt) {
        // On the second round this clears the socket name of the first office before a new name
        // replaces it.
        if (!pipe_.empty()) RemovePipeSocket(pipe_);
        pipe_ = NewPipeName();
        const std::string& pipe = pipe_;
        // Watched before the office starts, so that its socket cannot appear unseen.
        PipeWatch socket(PipeSocket(pipe));
        process_ = std::make_unique<OfficeProcess>(
            options.program,
            std::vector<std::string>{"--headless", "--invisible", "--norestore", "--nologo", "--nodefault",
                                     "--nolockcheck", "-env:UserInstallation=" + Utf8(FileUrl(options.profile)),
                                     "--accept=pipe,name=" + pipe + ";urp;"},
            std::vector<std::string>{"TMPDIR=" + scratch.string()});
        group_ = process_->Pid();
        // One watchdog serves both rounds, since the deadline covers the whole start; it reads
        // group_ when it fires, so the group must be set before the thread starts.
        if (!watchdog_.joinable()) watchdog_ = std::thread([this] { Watch(); });
        bool restart = false;
        if (!WaitForPipe(socket)) {
            // WaitForPipe returns false only once the office has ended or been killed, so the exit
            // status is set by now.
            const int status = process_->ExitStatus();
            if (attempt == 0 && !timedOut_ && WIFEXITED(status) && WEXITSTATUS(status) == RestartRequested)
                restart = true;
            else if (timedOut_)
                throw SpreadsheetError("the office did not answer by the deadline; it was ended");
            else
                throw SpreadsheetError("the office ended at start (" + Status(status) + ")");
        } else {
            Connect(local, pipe);
        }
        if (!restart) break;
    }
    try {
        desktop_ = frame::Desktop::create(remote_);
    } catch (const uno::Exception& e) {
        throw SpreadsheetError(Explain("the office has no desktop: " + Utf8(e.Message)));
    }
}

// Sleeps on two descriptors at once, the folder watch and the office's end, so neither event has
// to be polled for by a timer.
bool OfficeSession::WaitForPipe(PipeWatch& socket)
{
    // The watchdog kills the office at the deadline, which ends this wait too.
    pollfd events[] = {{socket.Descriptor(), POLLIN, 0}, {process_->EndDescriptor(), POLLIN, 0}};
    while (!socket.Appeared()) {
        // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with 0; a deadline
        // already past is clamped to 0, because a negative timeout would make poll wait forever.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        const int r = poll(events, 2, int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0 || (events[1].revents & POLLIN)) {
            // The socket may have appeared after the loop's last look, so it is checked once more,
            // and counts only if the office still runs.
            if (socket.Appeared() && process_->Running()) return true;
            // Returns at once if the office has ended, reaping it; otherwise it waits out the
            // deadline, and the kill below settles what is left.
            process_->WaitUntil(deadline_);
            if (process_->Running()) process_->Kill();
            return false;
        }
    }
    return true;
}

void OfficeSession::Connect(const Reference<uno::XComponentContext>& local, const std::string& pipe)
{
    auto resolver = bridge::UnoUrlResolver::create(local);
    const OUString url = Ou("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext");
    // The office binds the socket a few microseconds before it listens on it: a
    // connection in between is refused, and is tried again at once, a few times.
    for (int refused = 0;; ++refused) {
        try {
            remote_.set(resolver->resolve(url), uno::UNO_QUERY_THROW);
            return;
        } catch (const connection::NoConnectException& e) {
            // Refusals 0 to 999 are tried again and the next one gives up; an office that has
            // ended or a passed deadline stops the retries sooner.
            if (refused >= MaxRefusals || !process_->Running() || timedOut_)
                throw SpreadsheetError(Explain("connecting to the office: " + Utf8(e.Message)));
            std::this_thread::yield();
        } catch (const uno::Exception& e) {
            throw SpreadsheetError(Explain("connecting to the office: " + Utf8(e.Message)));
        }
    }
}

void OfficeSession::Watch()
{
    std::unique_lock lock(mutex_);
    // True means stop_ was set, even if that happened before this thread began to wait; false
    // means the deadline came first.
    if (wake_.wait_until(lock, deadline_, [this] { return stop_; })) return;
    // Set before the kill, so that a call failing because of it already finds the deadline as its
    // reason in Explain().
    timedOut_ = true;
    if (const pid_t group = group_; group > 0) kill(-group, SIGKILL);
}

std::string OfficeSession::Explain(const std::string& what) const
{
    if (timedOut_) return "the office did not finish by the deadline and was ended (" + what + ")";
    return what;
}

void OfficeSession::Terminate()
{
    bool asked = false;
    try {
        if (desktop_.is()) asked = desktop_->terminate();
    } catch (const lang::DisposedException&) {
        asked = true;  // the bridge went down with the office: it ended
    } catch (const uno::Exception& e) {
        // After a timeout the failed call is only a consequence: the common path below cleans up
        // and reports the deadline.
        if (!timedOut_) {
            desktop_.clear();
            remote_.clear();
            process_->Kill();
            RemovePipeSocket(pipe_);
            throw SpreadsheetError(Explain("ending the office: " + Utf8(e.Message)));
        }
    }
    desktop_.clear();
    remote_.clear();
    // Ten seconds at most, less if the deadline is nearer: with 3 s left, the wait is 3 s.
    const auto grace = std::min(deadline_, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    const bool ended = asked && process_->WaitUntil(grace);
    // Does nothing to an office already reaped.
    process_->Kill();
    RemovePipeSocket(pipe_);
    // Tested before ended, because an office killed by the watchdog also counts as ended.
    if (timedOut_) throw SpreadsheetError(Explain("ending the office"));
    if (!ended) throw SpreadsheetError("the office did not end when asked; it was killed");
}

OfficeSession::~OfficeSession()
{
    {
        // Changed under the mutex, or the watchdog could test stop_, miss the notification and
        // sleep on until the deadline, holding up the join.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joined before the process is reaped below, so the watchdog cannot signal a group id that has
    // since been reused.
    if (watchdog_.joinable()) watchdog_.join();
    desktop_.clear();
    remote_.clear();
    if (process_) process_->Kill();
    if (!pipe_.empty()) RemovePipeSocket(pipe_);
}

}  // namespace driftsort
