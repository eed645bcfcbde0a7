#pragma once
#include <windows.h>

#include <memory>

namespace driftsort {

class AppControl;
class Log;
class ResultsDataset;
class ResultsView;
class TForm1;
class TrayIcon;

// The results window, the tray icon and the end of the message loop of the
// Windows program, as this build provides them.
class WinUi {
public:
    virtual ~WinUi() = default;
    virtual ResultsView& View() = 0;
    virtual TrayIcon& Tray() = 0;
    virtual AppControl& Control() = 0;
    // Once the form exists, its window answers messages for it; detached
    // before the form goes.
    virtual void Attach(TForm1& form) = 0;
    virtual void Detach() = 0;
};

std::unique_ptr<WinUi> MakeWinUi(HWND applicationWindow, ResultsDataset& ADOQuery1, Log& log);

}  // namespace driftsort
