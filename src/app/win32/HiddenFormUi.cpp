// The results window of a build without the Win32 window library: a plain
// top-level window of class TForm1 that shows, hides and answers messages
// like the real one, without grid, navigator or tray icon.
#include <map>
#include <stdexcept>
#include <string>

#include "app/win32/WinUi.h"
#include "common/Log.h"
#include "common/win32/AnsiText.h"
#include "host/win32/BehaviourWindow.h"
#include "ui/FormWindow.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"

namespace driftsort {

namespace {

class HiddenResultsView final : public ResultsView {
public:
    // The tool-window style keeps the window off the taskbar. WS_VISIBLE is not among the styles,
    // so showing it is left to ShowWindow.
    explicit HiddenResultsView(Log& log)
        : log_(log), window_("TForm1", TForm1::Caption,
                             {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, TForm1::ClientWidth,
                              TForm1::ClientHeight})
    {
    }
    BehaviourWindow& Window() { return window_; }

    void ShowWindow() override
    {
        // Centres only at the first show, so a window moved by the user comes back where it was
        // left. The rectangle includes caption and border: an outer width of 400 on a 1920 screen
        // gives x = 760.
        if (!placed_) {
            RECT r{};
            GetWindowRect(window_.Handle(), &r);
            const int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
            const int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
            SetWindowPos(window_.Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            placed_ = true;
        }
        ::ShowWindow(window_.Handle(), SW_SHOW);
    }
    void HideWindow() override { ::ShowWindow(window_.Handle(), SW_HIDE); }
    bool IsWindowVisible() const override { return ::IsWindowVisible(window_.Handle()) != FALSE; }
    void SetForeground() override
    {
        // A hidden window is left alone: bringing it forward is meant only for one already shown.
        if (IsWindowVisible()) SetForegroundWindow(window_.Handle());
    }
    void SetColumnTitle(int column, const std::string& title) override { titles_[column] = title; }
    void SetColumnWidth(int, int) override {}
    void PopupMenuAtCursor() override { log_.Info("results window", "this build has no tray menu"); }
    // There is no dialog to ask with, so the answer is a refusal and no deletion gets confirmed.
    bool ConfirmDelete() override { return false; }
    std::string Caption() const override
    {
        const int n = GetWindowTextLengthW(window_.Handle());
        // The extra character is room for the terminating null that GetWindowTextW writes. A
        // caption of 5 characters takes a buffer of 6, which is then cut to the 5 the call
        // returns.
        std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(window_.Handle(), text.data(), n + 1)));
        return Utf8FromWide(text);
    }
    void SetCaption(const std::string& caption) override
    {
        SetWindowTextW(window_.Handle(), WideFromUtf8(caption).c_str());
    }

private:
    Log& log_;
    BehaviourWindow window_;
    std::map<int, std::string> titles_;
    bool placed_ = false;
};

class NoTrayIcon final : public TrayIcon {
public:
    void Add() override { throw std::runtime_error("this build has no tray icon"); }
    // Does nothing rather than throw, so clean-up may call it although no icon was ever added.
    void Remove() override {}
};

class QuitLoop final : public AppControl {
public:
    // Must run on the thread of the message loop, since WM_QUIT goes to the calling thread's
    // queue. GetMessageW then returns 0 and the loop ends.
    void RequestTermination() override { PostQuitMessage(0); }
};

class HiddenFormUi final : public WinUi {
public:
    explicit HiddenFormUi(Log& log) : view_(log) {}
    ResultsView& View() override { return view_; }
    TrayIcon& Tray() override { return tray_; }
    AppControl& Control() override { return control_; }
    void Attach(TForm1& form) override
    {
        // The behaviour object must exist before the window gets its raw pointer; ownership stays
        // here.
        formWindow_ = std::make_unique<FormWindow>(form, view_);
        view_.Window().SetBehaviour(formWindow_.get());
    }
    void Detach() override { view_.Window().SetBehaviour(nullptr); }

private:
    HiddenResultsView view_;
    NoTrayIcon tray_;
    QuitLoop control_;
    // Declared last, so it is destroyed before the window that points to it. Detach must therefore
    // run first, or the closing window could still call into it.
    std::unique_ptr<FormWindow> formWindow_;
};

}  // namespace

// The window handle and the dataset go unused here, because there is neither a tray icon nor a
// grid to give them to.
std::unique_ptr<WinUi> MakeWinUi(HWND, ResultsDataset&, Log& log) { return std::make_unique<HiddenFormUi>(log); }

}  // namespace driftsort
