#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace driftsort {

// The program file a local automation server is started from, as its class
// registers it (LocalServer32); empty when it is not registered so.
std::wstring LocalServerImage(const CLSID& clsid);

// The spreadsheet program's process, and a watchdog that ends it at the
// deadline: a call still waiting on it then fails. Until its window names the
// process (Adopt), it stands for the processes of the server's program file
// started since this object was made that show no window of their own.
class ServerProcess {
public:
    ServerProcess(std::wstring image, std::chrono::steady_clock::time_point deadline);
    ~ServerProcess();  // stops the watchdog; the process is left as it is
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The process that owns the application's window; false when it cannot be opened.
    bool Adopt(HWND window);
    // The one new process of the server's program file, when there is exactly one.
    bool AdoptNewProcess();

    bool DeadlinePassed() const { return timedOut_; }
    // True once the process has ended (or none is known and none new runs).
    bool WaitForEnd(std::chrono::steady_clock::time_point until);
    // Ends the process, or the new processes of the program file when none
    // is adopted, and waits briefly for them to go.
    void End();

private:
    void Watch();
    std::set<DWORD> NewProcesses() const;

    std::wstring image_;
    std::chrono::steady_clock::time_point deadline_;
    std::set<DWORD> before_;
    mutable std::mutex mutex_;
    HANDLE process_ = nullptr;
    std::atomic<bool> timedOut_{false};
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread watchdog_;
};

}  // namespace driftsort
