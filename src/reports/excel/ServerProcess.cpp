/*
 * Finds, watches and ends the process behind an automation server. The constructor notes the
 * processes already running from the program file and starts a watchdog thread; the caller then
 * starts the server and ties its process down with Adopt or AdoptNewProcess. Until that succeeds,
 * WaitForEnd and End go by the program file, counting processes that are new and show no window.
 * The mutex guards the process handle and the stop flag, which the caller's thread and the
 * watchdog share.
 */
#include "reports/excel/ServerProcess.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace driftsort {

namespace {

std::wstring Lower(std::wstring s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return s;
}

// Gives paths one spelling so that they can be compared as strings. When the buffer is too small,
// the call returns the size needed with the terminator: a path of 300 characters first gives 301,
// then 300 after the resize. On failure the path is only lowercased.
std::wstring FullPath(const std::wstring& path)
{
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n);
        n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size()) return Lower(path);
    full.resize(n);
    return Lower(full);
}

// The program file at the head of a command line: quoted, or up to ".exe", or up to a blank.
std::wstring ProgramOf(std::wstring command)
{
    if (command.empty()) return {};
    if (command.front() == L'"') {
        const auto end = command.find(L'"', 1);
        return command.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
    }
    // Looked for before the blank, so that an unquoted C:\Program Files\x.exe /a is not cut after
    // "C:\Program".
    const auto exe = Lower(command).find(L".exe");
    if (exe != std::wstring::npos) return command.substr(0, exe + 4);
    return command.substr(0, command.find(L' '));
}

std::wstring ImageOf(DWORD pid)
{
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return {};
    std::wstring name(32768, L'\0');
    DWORD size = DWORD(name.size());
    const BOOL ok = QueryFullProcessImageNameW(p, 0, name.data(), &size);
    CloseHandle(p);
    if (!ok) return {};
    name.resize(size);
    return FullPath(name);
}

std::vector<DWORD> ProcessesOf(const std::wstring& image)
{
    std::vector<DWORD> pids;
    // ImageOf answers with an empty string for a process it cannot open, so an empty image would
    // match all of those.
    if (image.empty()) return pids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return pids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID != GetCurrentProcessId() && ImageOf(entry.th32ProcessID) == image)
            pids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return pids;
}

// The DWORD behind param carries the process id in and the answer out: 0 means a visible window
// was found, and FALSE stops the enumeration.
BOOL CALLBACK FindVisible(HWND w, LPARAM param)
{
    auto* pid = reinterpret_cast<DWORD*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == *pid && IsWindowVisible(w)) {
        *pid = 0;
        return FALSE;
    }
    return TRUE;
}

// A spreadsheet program someone works in shows a window; one started for automation does not.
bool ShowsAWindow(DWORD pid)
{
    DWORD search = pid;
    EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
    return search == 0;
}

void Kill(DWORD pid)
{
    HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!p) return;
    TerminateProcess(p, 1);
    WaitForSingleObject(p, 5000);
    CloseHandle(p);
}

}  // namespace

// Returns an empty string when the class has no readable LocalServer32 entry; no process then
// matches, and only Adopt can find the server.
std::wstring LocalServerImage(const CLSID& clsid)
{
    wchar_t id[64] = {};
    if (!StringFromGUID2(clsid, id, 64)) return {};
    const std::wstring key = L"CLSID\\" + std::wstring(id) + L"\\LocalServer32";
    std::wstring value(4096, L'\0');
    DWORD bytes = DWORD(value.size() * sizeof(wchar_t));
    // Expanded here: RegGetValue takes an expandable text only when told not to expand it.
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     nullptr, value.data(), &bytes) != ERROR_SUCCESS)
        return {};
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    std::wstring expanded(32768, L'\0');
    const DWORD n = ExpandEnvironmentStringsW(value.c_str(), expanded.data(), DWORD(expanded.size()));
    // n counts the terminator, hence n - 1.
    if (n > 0 && n <= expanded.size()) value = expanded.substr(0, n - 1);
    const std::wstring program = ProgramOf(value);
    return program.empty() ? program : FullPath(program);
}

ServerProcess::ServerProcess(std::wstring image, std::chrono::steady_clock::time_point deadline)
    : image_(std::move(image)), deadline_(deadline)
{
    // Filled before the watchdog starts, because End on that thread reads before_ without a lock.
    for (DWORD pid : ProcessesOf(image_))
        before_.insert(pid);
    watchdog_ = std::thread([this] { Watch(); });
}

ServerProcess::~ServerProcess()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joined before the handle is closed, since the watchdog may still be using it in End.
    if (watchdog_.joinable()) watchdog_.join();
    if (process_) CloseHandle(process_);
}

// An open handle keeps the process id from being reused, so End later reaches exactly this
// process. The caller's own process is refused.
bool ServerProcess::Adopt(HWND window)
{
    DWORD pid = 0;
    if (!window || !GetWindowThreadProcessId(window, &pid) || !pid || pid == GetCurrentProcessId()) return false;
    HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return false;
    std::lock_guard lock(mutex_);
    if (process_) CloseHandle(process_);
    process_ = p;
    return true;
}

bool ServerProcess::AdoptNewProcess()
{
    const std::set<DWORD> started = NewProcesses();
    // With two or more candidates there is no telling which one is ours, so none is adopted.
    if (started.size() != 1) return false;
    HANDLE p =
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *started.begin());
    if (!p) return false;
    std::lock_guard lock(mutex_);
    if (process_) CloseHandle(process_);
    process_ = p;
    return true;
}

// With 10 and 20 noted at the start and 10, 20 and 30 running now, only 30 is returned, and only
// while it shows no window.
std::set<DWORD> ServerProcess::NewProcesses() const
{
    std::set<DWORD> started;
    for (DWORD pid : ProcessesOf(image_))
        if (!before_.count(pid) && !ShowsAWindow(pid)) started.insert(pid);
    return started;
}

// The lock is held just to copy the handle, so the watchdog can still call End during the wait.
// Without a handle it looks every 50 ms for remaining new processes.
bool ServerProcess::WaitForEnd(std::chrono::steady_clock::time_point until)
{
    for (;;) {
        HANDLE p = nullptr;
        {
            std::lock_guard lock(mutex_);
            p = process_;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (p) return WaitForSingleObject(p, DWORD(std::max<long long>(0, left.count()))) == WAIT_OBJECT_0;
        if (NewProcesses().empty()) return true;
        if (left.count() <= 0) return false;
        Sleep(50);
    }
}

// An adopted process is the only one touched, and one that has already ended is left alone, so
// calling this twice does no harm. The wait after terminating is limited to 5 seconds.
void ServerProcess::End()
{
    std::lock_guard lock(mutex_);
    if (process_) {
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 5000);
        }
        return;
    }
    for (DWORD pid : NewProcesses())
        Kill(pid);
}

void ServerProcess::Watch()
{
    {
        std::unique_lock lock(mutex_);
        // True means the destructor asked to stop; false means the deadline came. The block
        // releases the lock before End, which takes it itself.
        if (wake_.wait_until(lock, deadline_, [this] { return stop_; })) return;
    }
    // Set before End, so the flag is already up when calls into the ended program begin to fail.
    timedOut_ = true;
    End();
}

}  // namespace driftsort
