#pragma once
#include <windows.h>

namespace driftsort {

// pm1, the tray icon's pop-up menu. Its entries reach the owner window as
// WM_COMMAND with their identifiers.
class TrayMenu {
public:
    static constexpr UINT Show1 = 101;
    static constexpr UINT N1 = 102;
    static constexpr const char* Show1Caption = "显        示";  // the blanks are part of it
    static constexpr const char* N1Caption = "退出系统";

    TrayMenu();
    ~TrayMenu();
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    HMENU pm1() const { return menu_; }
    // Opens at the mouse position and returns when the menu closes.
    void PopupAtCursor(HWND owner) const;

private:
    HMENU menu_;
};

}  // namespace driftsort
