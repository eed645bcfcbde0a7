#include "channel/win32/PollTimer.h"

#include <exception>
#include <string>

#include "channel/CommandPoller.h"
#include "common/Log.h"

namespace driftsort {

namespace {
constexpr const wchar_t* TimerClass = L"DriftSortTimer1";
constexpr UINT_PTR Timer1 = 1;
}  // namespace

PollTimer::PollTimer(CommandPoller& poller, Log& log) : poller_(poller), log_(log)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = &PollTimer::Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = TimerClass;
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, TimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

PollTimer::~PollTimer()
{
    Stop();
    if (window_) DestroyWindow(window_);
}

bool PollTimer::Start(UINT intervalMs)
{
    running_ = window_ && SetTimer(window_, Timer1, intervalMs, nullptr);
    if (!running_)
        log_.Error("poll",
                   "no timer for the command poll (error " + std::to_string(GetLastError()) + "): no code is read");
    return running_;
}

void PollTimer::Stop()
{
    if (running_) KillTimer(window_, Timer1);
    running_ = false;
}

LRESULT CALLBACK PollTimer::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<PollTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || message != WM_TIMER || wParam != Timer1) return DefWindowProcW(window, message, wParam, lParam);
    // No exception may leave a window procedure; a tick contains its own.
    try {
        self->poller_.Timer1Timer();
    } catch (const std::exception& e) {
        self->log_.Error("poll", e.what());
    } catch (...) {
        self->log_.Error("poll", "unknown failure");
    }
    return 0;
}

}  // namespace driftsort
