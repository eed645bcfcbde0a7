#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "store/ResultsDataset.h"
#include "ui/WindowPorts.h"
#include "ui/win32/TrayMenu.h"

namespace driftsort {

class ListViewGrid;
class Log;
class NavigatorBar;
class TForm1;
class WindowBehaviour;

// TForm1 as a Win32 window of class "TForm1": the grid DBGrid1, the
// navigator DBNavigator1 and the tray menu pm1. Created hidden, always on
// top, without a task-bar button, fixed in size. The messages other programs
// send (close, the session's end, the tray callback, WM_COPYDATA) go to the
// core's dispatch; the menu and Ctrl+Delete go to the form's handlers.
class Win32ResultsWindow final : public ResultsView, public DatasetObserver {
public:
    static constexpr const wchar_t* ClassName = L"TForm1";
    static constexpr const char* FontFamily = "MS Sans Serif";
    static constexpr int FontPointSize = 8;
    static constexpr const char* DeleteQuestion = "Delete record?";
    static constexpr const char* DeleteTitle = "Confirm";
    // A dialog's border: a caption and a close box, no sizing, no minimising.
    static constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    static constexpr DWORD ExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    static constexpr int GridId = 1;
    static constexpr int NavigatorId = 2;

    Win32ResultsWindow(ResultsDataset& dataset, Log& log, HINSTANCE instance = GetModuleHandleW(nullptr));
    ~Win32ResultsWindow() override;
    Win32ResultsWindow(const Win32ResultsWindow&) = delete;
    Win32ResultsWindow& operator=(const Win32ResultsWindow&) = delete;

    // Where the messages go from now on; until then a close request only
    // hides and the session's end is refused. Detach before the form goes.
    void Attach(TForm1& form, WindowBehaviour& behaviour);
    void Detach();

    HWND Handle() const { return hwnd_; }
    ListViewGrid& DBGrid1() const { return *grid_; }
    NavigatorBar& DBNavigator1() const { return *navigator_; }
    const TrayMenu& pm1() const { return menu_; }

    // ResultsView
    void ShowWindow() override;
    void HideWindow() override;
    bool IsWindowVisible() const override;
    void SetForeground() override;
    void SetColumnTitle(int column, const std::string& title) override;
    void SetColumnWidth(int column, int width) override;
    void PopupMenuAtCursor() override;
    bool ConfirmDelete() override;
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;

    // DatasetObserver
    void RowsChanged() override;
    void CursorMoved() override;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

    ResultsDataset& dataset_;
    Log& log_;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    TrayMenu menu_;
    std::unique_ptr<ListViewGrid> grid_;
    std::unique_ptr<NavigatorBar> navigator_;
    TForm1* form_ = nullptr;
    WindowBehaviour* behaviour_ = nullptr;
    bool placed_ = false;
};

}  // namespace driftsort
