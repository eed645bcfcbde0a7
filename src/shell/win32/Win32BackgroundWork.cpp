/*
 * A worker thread runs the work and signals an event; the calling thread dispatches messages until
 * then, joins, and rethrows any failure.
 */
#include "shell/win32/Win32BackgroundWork.h"

#include <windows.h>

#include <exception>
#include <thread>

namespace driftsort {

void Win32BackgroundWork::Run(const std::function<void()>& work)
{
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done) {
        work();  // no event to wait on: the work blocks this thread instead
        return;
    }
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving the thread function would end the whole process.
            failure = std::current_exception();
        }
        SetEvent(done);
    });
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        // MWMO_INPUTAVAILABLE also wakes for messages already seen but still queued, not just new
        // ones.
        const DWORD r = MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0) break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // When the wait fails, block without dispatching rather than spin.
        if (r == WAIT_FAILED) WaitForSingleObject(done, INFINITE);
    }
    worker.join();
    CloseHandle(done);
    // Posted before the rethrow, so a failure does not lose the quit.
    if (quit) PostQuitMessage(int(quitCode));
    if (failure) std::rethrow_exception(failure);
}

}  // namespace driftsort
