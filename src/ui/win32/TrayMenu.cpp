#include "ui/win32/TrayMenu.h"

#include "ui/win32/WideText.h"

namespace driftsort {

TrayMenu::TrayMenu() : menu_(CreatePopupMenu())
{
    AppendMenuW(menu_, MF_STRING, Show1, Widen(Show1Caption).c_str());
    AppendMenuW(menu_, MF_STRING, N1, Widen(N1Caption).c_str());
}

TrayMenu::~TrayMenu() { DestroyMenu(menu_); }

void TrayMenu::PopupAtCursor(HWND owner) const
{
    POINT at{};
    GetCursorPos(&at);
    TrackPopupMenu(menu_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
    // Without a message after it, a second click on the icon would not open
    // the menu again (the shell's documented quirk of tray menus).
    PostMessageW(owner, WM_NULL, 0, 0);
}

}  // namespace driftsort
