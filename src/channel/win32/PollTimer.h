#pragma once
#include <windows.h>

namespace driftsort {

class CommandPoller;
class Log;

// Timer1 of the Windows program. Its ticks come to a message-only window of
// its own, so that every loop that dispatches messages runs the poll: the
// program's own and the modal loops of a menu, a message box or a window
// being moved. A thread timer, without window or procedure, reaches only
// the loop that looks for it.
class PollTimer {
public:
    PollTimer(CommandPoller& poller, Log& log);
    ~PollTimer();
    PollTimer(const PollTimer&) = delete;
    PollTimer& operator=(const PollTimer&) = delete;

    // False (logged) when the system gives no timer.
    bool Start(UINT intervalMs);
    void Stop();

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    CommandPoller& poller_;
    Log& log_;
    HWND window_ = nullptr;
    bool running_ = false;
};

}  // namespace driftsort
