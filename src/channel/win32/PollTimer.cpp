#include "channel/win32/PollTimer.h"

#include <exception>
#include <string>

#include "channel/CommandPoller.h"
#include "channel/win32/MessageWindow.h"
#include "common/Log.h"

namespace driftsort {

namespace {
constexpr const wchar_t* TimerClass = L"DriftSortTimer1";
constexpr UINT_PTR Timer1 = 1;
}  // namespace

PollTimer::PollTimer(CommandPoller& poller, Log& log)
    : poller_(poller), log_(log), window_(CreateMessageWindow(TimerClass, &PollTimer::Procedure, this))
{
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
    auto* self = OwnerOf<PollTimer>(window);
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
