/*
 * Creates a native window and routes selected messages to an attached WindowBehaviour. The
 * object's address travels through the creation parameter into the window's user data, where the
 * static procedure finds it for later messages. Dispatch then picks the messages the behaviour
 * answers, and the rest get the system's default handling. Until a behaviour is attached, every
 * message is handled by default.
 */
#include "host/win32/BehaviourWindow.h"

#include <span>
#include <stdexcept>

#include "common/win32/AnsiText.h"
#include "host/WindowBehaviour.h"
#include "host/WindowMessages.h"

namespace driftsort {

BehaviourWindow::BehaviourWindow(const std::string& className, const std::string& title, Shape shape)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    const std::wstring wideClass = WideFromUtf8(className);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &BehaviourWindow::Procedure;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // Windows takes a system colour index plus one in place of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = wideClass.c_str();
    // A class that is already registered is accepted, so a second window of the same class can be
    // created.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("cannot register the window class " + className);
    // Passing this as the last argument is what WM_NCCREATE reads back in Procedure.
    window_ = CreateWindowExW(shape.exStyle, wideClass.c_str(), WideFromUtf8(title).c_str(), shape.style, CW_USEDEFAULT,
                              CW_USEDEFAULT, shape.width, shape.height, nullptr, nullptr, module, this);
    if (!window_) throw std::runtime_error("cannot create the window " + className);
}

BehaviourWindow::~BehaviourWindow()
{
    if (window_) {
        // Cleared first, because DestroyWindow sends messages while it runs; with no pointer they
        // go to the default handling and not to an object being destroyed.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

LRESULT CALLBACK BehaviourWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Null for messages that arrive before WM_NCCREATE and after the destructor has cleared it.
    auto* self = reinterpret_cast<BehaviourWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->behaviour_) {
        // Nothing thrown may cross the system's code that called us.
        try {
            bool handled = false;
            const LRESULT result = self->Dispatch(message, wParam, lParam, handled);
            if (handled) return result;
        } catch (...) {
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT BehaviourWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    handled = true;
    switch (message) {
    case WM_CLOSE:
        // Never destroyed by a close: the behaviour decides.
        behaviour_->SendMessage(WindowMessage::Close, wParam, lParam);
        return 0;
    case WM_QUERYENDSESSION: return behaviour_->SendMessage(WindowMessage::QueryEndSession, wParam, lParam);
    case WM_COPYDATA: {
        const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!block) return FALSE;
        const auto* bytes = static_cast<const std::uint8_t*>(block->lpData);
        // A null data pointer gives an empty span whatever cbData says. The block belongs to the
        // sender and is valid only during this message.
        behaviour_->CopyData(block->dwData, std::span<const std::uint8_t>(bytes, bytes ? block->cbData : 0));
        return TRUE;
    }
    case WindowMessage::TrayCallback: return behaviour_->SendMessage(message, wParam, lParam);
    // handled = false makes Procedure pass the message to DefWindowProcW; the 0 is ignored.
    default: handled = false; return 0;
    }
}

}  // namespace driftsort
