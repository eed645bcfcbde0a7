// The results window of the Win32 window library: grid, navigator, tray icon and menu.
#include <memory>

#include "app/win32/WinUi.h"
#include "ui/FormWindow.h"
#include "ui/win32/Win32AppControl.h"
#include "ui/win32/Win32ResultsWindow.h"
#include "ui/win32/Win32TrayIcon.h"

namespace driftsort {

namespace {

class ResultsWindowUi final : public WinUi {
public:
    // The tray icon takes the results window's handle, so window_ has to be declared, and thereby
    // constructed, before tray_.
    ResultsWindowUi(HWND applicationWindow, ResultsDataset& ADOQuery1, Log& log)
        : window_(ADOQuery1, log), tray_(window_.Handle(), applicationWindow)
    {
    }
    ResultsView& View() override { return window_; }
    TrayIcon& Tray() override { return tray_; }
    AppControl& Control() override { return control_; }
    void Attach(TForm1& form) override
    {
        // Built first because the window receives it by reference. This object keeps ownership, so
        // Detach has to come before its destruction.
        formWindow_ = std::make_unique<FormWindow>(form, window_);
        window_.Attach(form, *formWindow_);
    }
    void Detach() override { window_.Detach(); }

private:
    Win32ResultsWindow window_;
    Win32TrayIcon tray_;
    Win32AppControl control_;
    // Destroyed first of the members, being declared last; the window it refers to is still alive
    // then.
    std::unique_ptr<FormWindow> formWindow_;
};

}  // namespace

std::unique_ptr<WinUi> MakeWinUi(HWND applicationWindow, ResultsDataset& ADOQuery1, Log& log)
{
    return std::make_unique<ResultsWindowUi>(applicationWindow, ADOQuery1, log);
}

}  // namespace driftsort
