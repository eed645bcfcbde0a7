// The window messages other programs send to TForm1, the tray icon's
// callback and menu, and the icon itself, on the real windows.
#include <cstring>
#include <vector>

#include "WindowFixture.h"
#include "host/WindowMessages.h"
#include "ui/win32/TrayMenu.h"
#include "ui/win32/Win32AppControl.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

// Sends the form the messages that other programs, the session, the tray icon and its menu would
// send, and checks what becomes of the window, the dataset and the termination counter. The
// dataset is opened in SetUp, so a test can tell a mere hiding, which leaves it open, from an
// exit, which closes it. Most requests to end are only counted by the fixture's control. One test
// attaches a second form with the real control and looks for the quit message itself.
class TrayAndMessagesTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ds.Open();
    }

    // The stated size is given apart from the block, so a case can claim fewer bytes than there
    // are. It must not exceed the block's length, or the receiver could read past its end.
    LRESULT CopyData(const std::vector<char>& block, DWORD statedSize)
    {
        COPYDATASTRUCT data{};
        data.dwData = 0;
        data.cbData = statedSize;
        data.lpData = const_cast<char*>(block.data());
        return SendMessageW(Form(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }

    // The buffer starts zeroed, so an id the menu does not have gives an empty string.
    std::wstring MenuText(UINT id) const
    {
        wchar_t text[64] = {};
        GetMenuStringW(window.pm1().pm1(), id, text, 64, MF_BYCOMMAND);
        return text;
    }
};

// Takes exactly the string's length: no closing zero is added, and a zero inside the string is
// kept.
std::vector<char> Bytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

}  // namespace

TEST_F(TrayAndMessagesTest, CloseRequestsOnlyHideAndTheSessionMayNotEnd)
{
    struct Case {
        const char* name;
        UINT msg;
        WPARAM wParam;
    };
    const Case cases[] = {
        {"WM_CLOSE", WM_CLOSE, 0},
        {"close box, Alt+F4", WM_SYSCOMMAND, SC_CLOSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.ShowWindow();
        Pump();
        ASSERT_TRUE(IsWindowVisible(Form()));
        SendMessageW(Form(), c.msg, c.wParam, 0);
        Pump();
        // The handle must still be valid: closing hides the window and does not destroy it, so the
        // next case can show it again.
        EXPECT_TRUE(IsWindow(Form()));
        EXPECT_FALSE(IsWindowVisible(Form()));
    }
    window.ShowWindow();
    Pump();
    EXPECT_EQ(SendMessageW(Form(), WM_QUERYENDSESSION, 0, 0), 0);  // no: the session may not end
    EXPECT_FALSE(IsWindowVisible(Form()));
    EXPECT_EQ(control.terminations, 0);
    EXPECT_TRUE(ds.IsOpen());
    window.ShowWindow();  // and it comes back
    EXPECT_TRUE(IsWindowVisible(Form()));
}

TEST_F(TrayAndMessagesTest, CopyDataOfExactlyOneEndsTheProgram)
{
    struct Case {
        const char* name;
        std::vector<char> block;
        DWORD statedSize;
        bool ends;
    };
    // A fixed-size buffer as a sender might pass it: the text, its zero, then 298 bytes of filler
    // that must not count.
    const std::vector<char> padded = [] {
        std::vector<char> b(300, 'x');
        b[0] = '1';
        b[1] = '\0';
        return b;
    }();
    // The text runs to the first zero byte or to the stated size, whichever comes first, and must
    // then be just 1. So 10 stated as one byte ends the program, and the empty case does not,
    // although a 1 lies in its block.
    const Case cases[] = {
        {"1", Bytes("1"), 1, true},
        {"1 with its zero", Bytes(std::string("1\0", 2)), 2, true},
        {"1, zero, more bytes", padded, 300, true},
        {"10 stated as one byte", Bytes("10"), 1, true},
        {"10", Bytes("10"), 2, false},
        {"1 and a blank", Bytes("1 "), 2, false},
        {"2", Bytes("2"), 1, false},
        {"empty", Bytes("1"), 0, false},
        {"1 after 255 bytes",
         [] {
             std::vector<char> b(256, 'y');
             b[255] = '1';
             return b;
         }(),
         256, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter starts again for each case, so a second request from one message would show
        // as 2.
        control.terminations = 0;
        EXPECT_EQ(CopyData(c.block, c.statedSize), 0);  // the result is left at 0
        EXPECT_EQ(control.terminations, c.ends ? 1 : 0);
    }
    // A block without data is ignored.
    COPYDATASTRUCT none{0, 5, nullptr};
    control.terminations = 0;
    // The size claims five bytes while the pointer is null, so the size alone must not lead to a
    // read.
    EXPECT_EQ(SendMessageW(Form(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&none)), 0);
    EXPECT_EQ(control.terminations, 0);
    EXPECT_TRUE(IsWindow(Form()));
}

TEST_F(TrayAndMessagesTest, RequestedTerminationEndsTheMessageLoop)
{
    // The real control in place of the counting one, so that a quit message reaches this thread's
    // queue.
    Win32AppControl loop;
    TForm1 ended(ds, window, tray, loop, log);
    FormWindow endedWindow(ended, window);
    window.Attach(ended, endedWindow);
    COPYDATASTRUCT data{0, 1, const_cast<char*>("1")};
    SendMessageW(Form(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    MSG msg{};
    // The loop's GetMessage sees WM_QUIT and returns 0.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    // The fixture's form has to be attached again before the local form and its window handler go
    // out of scope, or the window would be left with destroyed objects. The checks above are
    // EXPECTs, so this line is reached even when one fails.
    window.Attach(form, formWindow);
}

TEST_F(TrayAndMessagesTest, LeftClickShowsRightClickOpensTheMenuAtTheCursor)
{
    const UINT callback = WindowMessage::TrayCallback;
    EXPECT_EQ(callback, static_cast<UINT>(WM_USER + 100));
    // The callback carries the mouse message in lParam; a move over the icon must have no effect.
    SendMessageW(Form(), callback, 0, WM_MOUSEMOVE);
    Pump();
    EXPECT_FALSE(IsWindowVisible(Form()));  // anything else: nothing
    SendMessageW(Form(), callback, 0, WM_LBUTTONDOWN);
    Pump();
    EXPECT_TRUE(IsWindowVisible(Form()));

    // Even while the window is hidden.
    window.HideWindow();
    Pump();
    SetCursorPos(200, 150);
    POINT cursor{};
    // The position is read back because the system may keep the cursor within a smaller screen;
    // the menu is compared with where it really is.
    GetCursorPos(&cursor);
    bool opened = false;
    RECT menuAt{};
    {
        ModalWatcher closer([&] {
            // #32768 is the system's class for popup menus. An open menu runs its own message
            // loop, so the watcher is set up before the right click and closes the menu from
            // inside that loop.
            HWND menu = VisibleThreadWindow(L"#32768");
            if (!menu) return false;
            opened = true;
            GetWindowRect(menu, &menuAt);
            EndMenu();
            return true;
        });
        SendMessageW(Form(), callback, 0, WM_RBUTTONDOWN);
        Pump();
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(menuAt.left, cursor.x);
    EXPECT_EQ(menuAt.top, cursor.y);
    EXPECT_FALSE(IsWindowVisible(Form()));  // the menu alone does not show it
    EXPECT_EQ(control.terminations, 0);
}

TEST_F(TrayAndMessagesTest, TheMenuHasShowAndExit)
{
    HMENU pm1 = window.pm1().pm1();
    ASSERT_EQ(GetMenuItemCount(pm1), 2);
    EXPECT_EQ(GetMenuItemID(pm1, 0), TrayMenu::Show1);
    EXPECT_EQ(GetMenuItemID(pm1, 1), TrayMenu::N1);
    EXPECT_EQ(MenuText(TrayMenu::Show1), Widen("显        示"));
    EXPECT_EQ(MenuText(TrayMenu::N1), Widen("退出系统"));

    SendMessageW(Form(), WM_COMMAND, MAKEWPARAM(TrayMenu::Show1, 0), 0);
    Pump();
    EXPECT_TRUE(IsWindowVisible(Form()));
    EXPECT_EQ(control.terminations, 0);
    // Exit releases the results and asks the loop to end.
    SendMessageW(Form(), WM_COMMAND, MAKEWPARAM(TrayMenu::N1, 0), 0);
    // Nothing is pumped after the exit command, so the closing and the request must both happen
    // while the message is handled.
    EXPECT_FALSE(ds.IsOpen());
    EXPECT_EQ(control.terminations, 1);
}

TEST_F(TrayAndMessagesTest, TheTrayIconIsAddedWithItsRecordAndRemoved)
{
    const NOTIFYICONDATAA record = tray.Record();
    EXPECT_EQ(record.cbSize, static_cast<DWORD>(NOTIFYICONDATAA_V1_SIZE));
    EXPECT_EQ(record.hWnd, Form());
    EXPECT_EQ(record.uID, 0u);
    EXPECT_EQ(record.uFlags, 7u);  // message, icon, tip
    // 0x464 is 1124, the same as WM_USER + 100, so the icon reports through the message the form
    // handles as its tray callback.
    EXPECT_EQ(record.uCallbackMessage, 0x464u);
    EXPECT_NE(record.hIcon, nullptr);
    EXPECT_STREQ(record.szTip, "mirtavon");
    // Starts at the closing zero, index 8 for this tip, and goes through to the end of the array.
    for (std::size_t i = std::strlen(record.szTip); i < sizeof record.szTip; ++i)
        ASSERT_EQ(record.szTip[i], '\0') << i;  // zero-padded

    // The shell knows the icon exactly while it is added: only a known icon
    // can be modified.
    auto known = [&] {
        // Works on a copy and sends the tip the icon already has, so asking changes nothing in the
        // tray.
        NOTIFYICONDATAA probe = tray.Record();
        probe.uFlags = NIF_TIP;
        return Shell_NotifyIconA(NIM_MODIFY, &probe) != FALSE;
    };
    ASSERT_NO_THROW(form.AddTrayIcon());
    EXPECT_TRUE(known());
    form.FormDestroy();  // releases the results, then takes the icon away
    EXPECT_FALSE(known());
    EXPECT_FALSE(ds.IsOpen());
}
