// What only the Win32 window has: its class and styles as other programs
// find them, the list view's custom drawing, WM_COPYDATA, the message loop's
// end and the notification-area record.
#include <cstring>
#include <string>
#include <vector>

#include "Win32WindowDriver.h"
#include "Win32WindowSupport.h"
#include "WindowContract.h"
#include "host/WindowMessages.h"
#include "ui/win32/ListViewGrid.h"
#include "ui/win32/NavigatorBar.h"
#include "ui/win32/WideText.h"
#include "ui/win32/Win32AppControl.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

class Win32ResultsWindowTest : public WindowContract {
protected:
    Win32WindowParts win = PartsOf(*window);
    HWND Form() const { return win.window.Handle(); }
    HWND Grid() const { return win.window.DBGrid1().Handle(); }

    LRESULT CopyData(const std::vector<char>& block, DWORD statedSize)
    {
        COPYDATASTRUCT data{};
        data.dwData = 0;
        data.cbData = statedSize;
        data.lpData = const_cast<char*>(block.data());
        return SendMessageW(Form(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
};

std::vector<char> Bytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

}  // namespace

TEST_F(Win32ResultsWindowTest, WindowOfClassTForm1WithItsStylesAsOtherProgramsFindIt)
{
    char className[64] = {};
    GetClassNameA(Form(), className, 64);
    EXPECT_STREQ(className, "TForm1");
    // Found by class the way other programs look for it, among whatever
    // other TForm1 windows run beside this test.
    ASSERT_NE(FindWindowA("TForm1", nullptr), nullptr);
    bool found = false;
    for (HWND w = FindWindowExA(nullptr, nullptr, "TForm1", nullptr); w && !found;
         w = FindWindowExA(nullptr, w, "TForm1", nullptr))
        found = w == Form();
    EXPECT_TRUE(found);

    EXPECT_EQ(TextOf(Form()), Widen("试验报告"));
    EXPECT_EQ(win.window.Caption(), "试验报告");
    char ansi[64] = {};
    GetWindowTextA(Form(), ansi, 64);
    EXPECT_EQ(std::string(ansi), AnsiOf(Widen("试验报告")));  // what FindWindowA callers read

    const LONG style = GetWindowLongW(Form(), GWL_STYLE);
    const LONG exStyle = GetWindowLongW(Form(), GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);  // no task-bar button
    EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);

    view.ShowWindow();
    Pump();
    RECT outer{};
    GetWindowRect(Form(), &outer);
    RECT expected{0, 0, 615, 749};
    AdjustWindowRectEx(&expected, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(exStyle));
    EXPECT_EQ(outer.right - outer.left, expected.right - expected.left);
    EXPECT_EQ(outer.bottom - outer.top, expected.bottom - expected.top);

    // The grid is a virtual list view in report style, one whole row selected at a time.
    GetClassNameA(Grid(), className, 64);
    EXPECT_STREQ(className, "SysListView32");
    const LONG gridStyle = GetWindowLongW(Grid(), GWL_STYLE);
    EXPECT_EQ(gridStyle & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_TRUE(gridStyle & LVS_OWNERDATA);
    EXPECT_TRUE(gridStyle & LVS_SINGLESEL);
    EXPECT_FALSE(gridStyle & LVS_EDITLABELS);  // no cell editing
    const auto extended = SendMessageW(Grid(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(extended & LVS_EX_GRIDLINES);
    EXPECT_EQ(TextOf(win.window.DBNavigator1().Handle()), L"DBNavigator1");
}

// A row's colour is given for each of its cells; the first column's cells
// the grid draws itself, centred.
TEST_F(Win32ResultsWindowTest, TheListViewIsToldTheColourOfEveryCellAndDrawsTheFirstColumnItself)
{
    Store(Judged);
    dataset.Open();
    for (int row = 0; row < 9; ++row) {
        SCOPED_TRACE(row + 1);
        ASSERT_EQ(window->CellText(row, 6), JudgedVerdicts[row]);
        const bool failing = std::string(JudgedVerdicts[row]) == "不合格";
        for (bool selected : {false, true})
            for (int subItem : {-1, 1, 6}) {
                SCOPED_TRACE(subItem < 0 ? std::string("the row") : "cell " + std::to_string(subItem));
                const auto d = AskDraw(Form(), Grid(), row, selected, subItem);
                EXPECT_EQ((d.result & CDRF_NEWFONT) != 0, failing);
                EXPECT_EQ(d.text, failing ? RGB(255, 0, 0) : RGB(1, 2, 3));  // else the grid's own colour stays
                // The row asks for its cells.
                if (subItem < 0) {
                    EXPECT_NE(d.result & CDRF_NOTIFYSUBITEMDRAW, 0);
                }
            }
        EXPECT_EQ(AskDraw(Form(), Grid(), row, false, 0).result, CDRF_SKIPDEFAULT);
    }
}

TEST_F(Win32ResultsWindowTest, CopyDataOfExactlyOneEndsTheProgram)
{
    dataset.Open();
    struct Case {
        const char* name;
        std::vector<char> block;
        DWORD statedSize;
        bool ends;
    };
    const std::vector<char> padded = [] {
        std::vector<char> b(300, 'x');
        b[0] = '1';
        b[1] = '\0';
        return b;
    }();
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
        control.terminations = 0;
        EXPECT_EQ(CopyData(c.block, c.statedSize), 0);  // the result is left at 0
        EXPECT_EQ(control.terminations, c.ends ? 1 : 0);
    }
    // A block without data is ignored.
    COPYDATASTRUCT none{0, 5, nullptr};
    control.terminations = 0;
    EXPECT_EQ(SendMessageW(Form(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&none)), 0);
    EXPECT_EQ(control.terminations, 0);
    EXPECT_TRUE(IsWindow(Form()));
}

TEST_F(Win32ResultsWindowTest, RequestedTerminationEndsTheMessageLoop)
{
    dataset.Open();
    Win32AppControl loop;
    TForm1 ended(dataset, win.window, win.tray, loop, log);
    FormWindow endedWindow(ended, win.window);
    win.window.Attach(ended, endedWindow);
    COPYDATASTRUCT data{0, 1, const_cast<char*>("1")};
    SendMessageW(Form(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    MSG msg{};
    // The loop's GetMessage sees WM_QUIT and returns 0.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    win.window.Attach(form, win.behaviour);
}

TEST_F(Win32ResultsWindowTest, TheTrayIconIsAddedWithItsRecordAndRemoved)
{
    dataset.Open();
    EXPECT_EQ(WindowMessage::TrayCallback, static_cast<UINT>(WM_USER + 100));
    const NOTIFYICONDATAA record = win.tray.Record();
    EXPECT_EQ(record.cbSize, static_cast<DWORD>(NOTIFYICONDATAA_V1_SIZE));
    EXPECT_EQ(record.hWnd, Form());
    EXPECT_EQ(record.uID, 0u);
    EXPECT_EQ(record.uFlags, 7u);  // message, icon, tip
    EXPECT_EQ(record.uCallbackMessage, 0x464u);
    EXPECT_NE(record.hIcon, nullptr);
    EXPECT_STREQ(record.szTip, "mirtavon");
    for (std::size_t i = std::strlen(record.szTip); i < sizeof record.szTip; ++i)
        ASSERT_EQ(record.szTip[i], '\0') << i;  // zero-padded

    // The shell knows the icon exactly while it is added: only a known icon
    // can be modified.
    auto known = [&] {
        NOTIFYICONDATAA probe = win.tray.Record();
        probe.uFlags = NIF_TIP;
        return Shell_NotifyIconA(NIM_MODIFY, &probe) != FALSE;
    };
    ASSERT_NO_THROW(form.AddTrayIcon());
    EXPECT_TRUE(known());
    form.FormDestroy();  // releases the results, then takes the icon away
    EXPECT_FALSE(known());
    EXPECT_FALSE(dataset.IsOpen());
}
