#pragma once
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "reports/uno/OfficeProcess.h"
#include "reports/uno/OfficeSettings.h"

namespace driftsort {

class PipeWatch;

// One headless office of our own, connected over a private pipe. Everything
// it does must end by the deadline: then the office is killed, and the calls
// still waiting on it fail.
class OfficeSession {
public:
    // Throws SpreadsheetError.
    OfficeSession(const OfficeOptions& options, std::chrono::steady_clock::time_point deadline);
    ~OfficeSession();  // kills the office unless Terminate() ended it
    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    const css::uno::Reference<css::frame::XDesktop2>& Desktop() const { return desktop_; }
    const css::uno::Reference<css::uno::XComponentContext>& Context() const { return remote_; }

    // Asks the office to end and waits for it; throws SpreadsheetError when
    // it had to be killed.
    void Terminate();

    bool DeadlinePassed() const { return timedOut_; }
    // The message for a failed call: the deadline, if that is what made it fail.
    std::string Explain(const std::string& what) const;
    std::chrono::steady_clock::time_point Deadline() const { return deadline_; }

private:
    void StartAndConnect(const OfficeOptions& options);
    // Until the office's socket is there (true), or the office has ended (false).
    bool WaitForPipe(PipeWatch& socket);
    void Connect(const css::uno::Reference<css::uno::XComponentContext>& local, const std::string& pipe);
    void Watch();

    std::chrono::steady_clock::time_point deadline_;
    std::string pipe_;  // the one the office listens on
    std::unique_ptr<OfficeProcess> process_;
    css::uno::Reference<css::uno::XComponentContext> remote_;
    css::uno::Reference<css::frame::XDesktop2> desktop_;
    std::atomic<pid_t> group_{0};  // what the watchdog kills
    std::atomic<bool> timedOut_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread watchdog_;
};

}  // namespace driftsort
