// What the command codes do only on the Windows program: the outputs it has
// and lacks, and the poll during the tray menu's own message loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DdeProgramTest.h"
#include "StandInExcel.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class DdeCommandTest : public DdeProgramTest {
protected:
    // Pokes a code and waits until the poll has taken it.
    bool Command(const std::string& code)
    {
        if (!dde.Poke("shua", code + "\r\n", CF_TEXT, error)) return false;
        return WaitFor(
            [&] {
                auto text = dde.Request("shua", CF_TEXT, error);
                return text && *text == "0\r\n";
            },
            5s);
    }
    bool Visible(const char* windowClass)
    {
        HWND w = FindWindowA(windowClass, nullptr);
        return w && IsWindowVisible(w);
    }
    // A pop-up menu of the program that is open.
    bool MenuOpen()
    {
        for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
             w = FindWindowExW(nullptr, w, L"#32768", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == GetProcessId(program.Process()) && IsWindowVisible(w)) return true;
        }
        return false;
    }
};

}  // namespace

// Code 5 without a spreadsheet program registered; codes 6 and 7 print, here
// lists without components (the printing itself: tests/print/WinePrintTest.cpp).
TEST_F(DdeCommandTest, WithoutExcelTheReportIsLoggedAndThePrintCodesSelectTheirLists)
{
    StandInExcel::Unregister();
    for (const char* code : {"5", "6", "7"}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(Command(code));
    }
    // The report and the lists run off the poll's thread: their ends come a moment after "0".
    EXPECT_TRUE(WaitFor([&] { return inst.Log().find("no copy made") != std::string::npos; }, 10s)) << inst.Log();
    ASSERT_TRUE(WaitFor([&] { return inst.Log().find("pass list: no components") != std::string::npos; }, 30s))
        << inst.Log();
    const std::string log = inst.Log();
    EXPECT_NE(log.find("no spreadsheet program registered as Excel.Application"), std::string::npos) << log;
    EXPECT_EQ(log.find("list is not available on this platform"), std::string::npos) << log;
    EXPECT_NE(log.find("fail list: no components; nothing printed"), std::string::npos) << log;
    EXPECT_NE(log.find("pass list: no components; nothing printed"), std::string::npos) << log;
    // Code 5 makes the day folder before it finds no spreadsheet program.
    std::error_code ec;
    bool dayFolder = false;
    for (const auto& e : fs::directory_iterator(inst.File("E") / u8"试验报告_ISO124P", ec))
        dayFolder = dayFolder || e.is_directory();
    EXPECT_TRUE(dayFolder) << "no day folder in the report folder";
    EXPECT_TRUE(program.Running());
}

TEST_F(DdeCommandTest, TheCommandPollRunsWhileTheTrayMenuIsOpen)
{
    HWND form = FindWindowA("TForm1", nullptr);
    ASSERT_TRUE(form);
    // The right button on the tray icon: the menu's own loop runs until it closes.
    ASSERT_TRUE(PostMessageW(form, WM_USER + 100, 0, WM_RBUTTONDOWN));
    ASSERT_TRUE(WaitFor([&] { return MenuOpen(); }, 10s)) << inst.Log();
    ASSERT_TRUE(dde.Poke("shua", "4", CF_TEXT, error)) << error;
    EXPECT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 10s)) << inst.Log();
    EXPECT_TRUE(MenuOpen());
    // The menu closes as asked, and the poll goes on.
    PostMessageW(form, WM_CANCELMODE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !MenuOpen(); }, 10s));
    ASSERT_TRUE(Command("3"));
    EXPECT_TRUE(WaitFor([&] { return Visible("TForm1"); }, 5s));
}
