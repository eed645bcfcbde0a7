/*
 * Finds another program's window by class and wraps its handle. Class names and titles are
 * converted from UTF-8 to the system code page, which the ANSI functions expect. The wrapper does
 * not own the window.
 */
#include "host/win32/Win32WindowLocator.h"

#include "common/win32/AnsiText.h"

namespace driftsort {

void Win32RemoteWindow::SetText(const std::string& text) { SetWindowTextA(window_, AnsiFromUtf8(text).c_str()); }

std::int64_t Win32RemoteWindow::SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    return ::SendMessageA(window_, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

std::unique_ptr<RemoteWindow> Win32WindowLocator::FindWindowByClass(const std::string& className)
{
    HWND window = FindWindowA(AnsiFromUtf8(className).c_str(), nullptr);
    if (!window) return nullptr;
    return std::make_unique<Win32RemoteWindow>(window);
}

}  // namespace driftsort
