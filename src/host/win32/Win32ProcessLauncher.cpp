/*
 * Starts a program and waits for it to become ready for input, up to a limit. The result of that
 * wait is not checked, so a slow program still counts as started.
 */
#include "host/win32/Win32ProcessLauncher.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "common/PathText.h"

namespace driftsort {

void Win32ProcessLauncher::Start(const std::filesystem::path& program)
{
    const std::wstring path = program.wstring();
    // CreateProcessW may write to its command line, so it gets a mutable string.
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag wShowWindow is ignored.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        throw std::runtime_error("cannot start " + Utf8FromPath(program) + " (error " + std::to_string(GetLastError()) +
                                 ")");
    // Its end is never awaited; a program without a message queue answers at once.
    WaitForInputIdle(process.hProcess, InputIdleMs);
    // Closing the handles does not end the program.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace driftsort
