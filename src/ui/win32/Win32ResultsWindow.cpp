#include "ui/win32/Win32ResultsWindow.h"

#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>

// <windows.h> names SendMessage as a macro; the core's WindowBehaviour has a
// member of that name.
#undef SendMessage

#include "common/Log.h"
#include "host/WindowBehaviour.h"
#include "host/WindowMessages.h"
#include "ui/TForm1.h"
#include "ui/win32/ListViewGrid.h"
#include "ui/win32/NavigatorBar.h"
#include "ui/win32/WideText.h"

namespace driftsort {

namespace {

void RegisterFormClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW c{};
    if (GetClassInfoExW(instance, Win32ResultsWindow::ClassName, &c)) return;
    c.cbSize = sizeof c;
    c.lpfnWndProc = procedure;
    c.hInstance = instance;
    c.hIcon = LoadIconA(instance, "MAINICON");
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    c.lpszClassName = Win32ResultsWindow::ClassName;
    if (!RegisterClassExW(&c)) throw std::runtime_error("the window class TForm1 cannot be registered");
}

HFONT FormFont()
{
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(Win32ResultsWindow::FontPointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    const std::wstring family = Widen(Win32ResultsWindow::FontFamily);
    // MS Sans Serif is a bitmap font: whole pixels. Its substitute under code
    // page 936 is a thin outline font that smoothing blends into the background,
    // which left a failing row's figures pink on white and violet when selected.
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, family.c_str());
}

RECT Place(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

}  // namespace

Win32ResultsWindow::Win32ResultsWindow(ResultsDataset& dataset, Log& log, HINSTANCE instance)
    : dataset_(dataset), log_(log)
{
    RegisterFormClass(instance, &Procedure);
    RECT outer = Place(0, 0, TForm1::ClientWidth, TForm1::ClientHeight);
    AdjustWindowRectEx(&outer, Style, FALSE, ExStyle);
    // Not WS_VISIBLE: the window is shown only when asked.
    hwnd_ = CreateWindowExW(ExStyle, ClassName, Widen(TForm1::Caption).c_str(), Style, CW_USEDEFAULT, CW_USEDEFAULT,
                            outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, this);
    if (!hwnd_) throw std::runtime_error("the results window cannot be created");

    font_ = FormFont();
    grid_ = std::make_unique<ListViewGrid>(dataset_, hwnd_, GridId, Place(8, 8, 601, 721));
    navigator_ = std::make_unique<NavigatorBar>(dataset_, hwnd_, NavigatorId, Place(8, 731, 600, 18));
    for (HWND child : {grid_->Handle(), navigator_->Handle()})
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    dataset_.SetObserver(this);
}

Win32ResultsWindow::~Win32ResultsWindow()
{
    dataset_.SetObserver(nullptr);
    Detach();
    // The children go with the window; nothing reaches this object meanwhile.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    navigator_.reset();
    grid_.reset();
    DestroyWindow(hwnd_);
    DeleteObject(font_);
}

void Win32ResultsWindow::Attach(TForm1& form, WindowBehaviour& behaviour)
{
    form_ = &form;
    behaviour_ = &behaviour;
    grid_->onDeleteRequested = [this] {
        if (form_) form_->DeleteCurrentRecord();
    };
}

void Win32ResultsWindow::Detach()
{
    form_ = nullptr;
    behaviour_ = nullptr;
    if (grid_) grid_->onDeleteRequested = nullptr;
}

// Centred once, like a form placed at the screen's centre; later shows keep
// the place the user moved it to. Never above the top of the work area, so
// that the title bar stays in reach on a small screen.
void Win32ResultsWindow::ShowWindow()
{
    if (!placed_) {
        RECT area{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        RECT r{};
        GetWindowRect(hwnd_, &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        const int x = std::max(area.left, area.left + (area.right - area.left - width) / 2);
        const int y = std::max(area.top, area.top + (area.bottom - area.top - height) / 2);
        SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        placed_ = true;
    }
    ::ShowWindow(hwnd_, SW_SHOW);
    BringWindowToTop(hwnd_);
}

void Win32ResultsWindow::HideWindow() { ::ShowWindow(hwnd_, SW_HIDE); }
bool Win32ResultsWindow::IsWindowVisible() const { return ::IsWindowVisible(hwnd_) != FALSE; }

// Also while hidden: a tray menu needs a foreground owner to close when the
// user clicks elsewhere.
void Win32ResultsWindow::SetForeground() { SetForegroundWindow(hwnd_); }

void Win32ResultsWindow::SetColumnTitle(int column, const std::string& title) { grid_->SetColumnTitle(column, title); }
void Win32ResultsWindow::SetColumnWidth(int column, int width) { grid_->SetColumnWidth(column, width); }
void Win32ResultsWindow::PopupMenuAtCursor() { menu_.PopupAtCursor(hwnd_); }

bool Win32ResultsWindow::ConfirmDelete()
{
    return MessageBoxW(hwnd_, Widen(DeleteQuestion).c_str(), Widen(DeleteTitle).c_str(),
                       MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1) == IDOK;
}

std::string Win32ResultsWindow::Caption() const
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

void Win32ResultsWindow::SetCaption(const std::string& caption) { SetWindowTextW(hwnd_, Widen(caption).c_str()); }

void Win32ResultsWindow::RowsChanged()
{
    grid_->Refresh();
    navigator_->UpdateButtons();
}

void Win32ResultsWindow::CursorMoved()
{
    grid_->FollowCursor();
    navigator_->UpdateButtons();
}

LRESULT CALLBACK Win32ResultsWindow::Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32ResultsWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Before the window is whole (WM_NCCREATE, WM_CREATE) and while it goes,
    // only the defaults apply.
    if (!self || !self->grid_ || !self->navigator_) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // No exception may leave a window procedure: it would cross the system's
    // frames. What fails is written down, and the message is done.
    try {
        return self->Dispatch(msg, wParam, lParam);
    } catch (const std::exception& e) {
        self->log_.Error("window", e.what());
    } catch (...) {
        self->log_.Error("window", "an unknown failure in a message handler");
    }
    return 0;
}

LRESULT Win32ResultsWindow::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WindowMessage::TrayCallback:
        if (behaviour_) return behaviour_->SendMessage(msg, wParam, lParam);
        // Not yet handed to the form: still never closed, never let go.
        if (msg != WindowMessage::TrayCallback) HideWindow();
        return 0;
    case WM_COPYDATA: {
        const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (behaviour_ && block) {
            const auto* data = static_cast<const std::uint8_t*>(block->lpData);
            behaviour_->CopyData(block->dwData, std::span<const std::uint8_t>(data, data ? block->cbData : 0));
        }
        return 0;  // the result is left at 0
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == 0 && lParam == 0 && form_) {
            if (LOWORD(wParam) == TrayMenu::Show1) form_->Show1Click();
            if (LOWORD(wParam) == TrayMenu::N1) form_->N1Click();
            return 0;
        }
        break;
    case WM_NOTIFYFORMAT: return NFR_UNICODE;
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (grid_->Notify(*reinterpret_cast<NMHDR*>(lParam), result)) return result;
        break;
    }
    default: break;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

}  // namespace driftsort
