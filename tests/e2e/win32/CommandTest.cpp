// The command codes of the Windows program, sent over DDE.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DdeProgramTest.h"
#include "StandInExcel.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class CommandTest : public DdeProgramTest {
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
    std::string Readings(int first)
    {
        std::string list;
        for (int k = 0; k < 16; ++k)
            list += "," + std::to_string(first + k);
        return list;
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

TEST_F(CommandTest, Code1StoresABatchInTheColumnOfItsTemperature)
{
    ASSERT_TRUE(dde.Poke("sss", "768,11.2,25,-45,85", CF_TEXT, error));
    ASSERT_TRUE(dde.Poke("ddd", "25,2" + Readings(100), CF_TEXT, error));
    ASSERT_TRUE(Command("1")) << inst.Log();
    // The batch says 45 where the settings say -45, and its readings are still expected in column
    // b.
    ASSERT_TRUE(dde.Poke("ddd", "45,2" + Readings(105), CF_TEXT, error));
    ASSERT_TRUE(Command("1")) << inst.Log();
    const auto rows = Results(inst, {"--limit", "11.2"});
    ASSERT_EQ(rows.size(), 768u);
    // Batch 2 holds components 17 to 32.
    EXPECT_EQ(rows.at(16), (std::vector<std::string>{"16", "", "", "", "", "", ""}));
    // The drift is 105 - 100 = 5.0. Column c is empty, so its drift and the verdict stay empty
    // too.
    EXPECT_EQ(rows.at(17), (std::vector<std::string>{"17", "100", "105", "", "5.0", "", ""}));
    EXPECT_EQ(rows.at(32), (std::vector<std::string>{"32", "115", "120", "", "5.0", "", ""}));
    // The batch list stays in place after it was stored.
    EXPECT_EQ(program.Item("ddd"), "45,2" + Readings(105));
}

TEST_F(CommandTest, Codes3And4ShowAndHideTheResultsWindow)
{
    ASSERT_TRUE(FindWindowA("TForm1", nullptr));
    EXPECT_FALSE(Visible("TForm1"));
    ASSERT_TRUE(Command("3"));
    EXPECT_TRUE(WaitFor([&] { return Visible("TForm1"); }, 2s));
    ASSERT_TRUE(Command("4"));
    EXPECT_TRUE(WaitFor([&] { return !Visible("TForm1"); }, 2s));
    // The application window never shows.
    EXPECT_FALSE(Visible("TApplication"));
}

TEST_F(CommandTest, Code2ReplacesTheDatabaseWithTheBlankOne)
{
    ASSERT_TRUE(dde.Poke("sss", "768,11.2,25,-45,85", CF_TEXT, error));
    ASSERT_TRUE(dde.Poke("ddd", "25,1" + Readings(100), CF_TEXT, error));
    ASSERT_TRUE(Command("1"));
    // Proves that a reading was there before the reset; otherwise the empty rows below would show
    // nothing.
    ASSERT_EQ(Results(inst).at(1).at(1), "100");

    ASSERT_TRUE(Command("2"));
    // The poll takes the next code only once the reset is over.
    ASSERT_TRUE(Command("4"));
    const auto rows = Results(inst);
    ASSERT_EQ(rows.size(), 768u);
    for (const auto& [h, r] : rows)
        ASSERT_EQ(r, (std::vector<std::string>{std::to_string(h), "", "", "", "", "", ""}));
    EXPECT_EQ(inst.Log().find("error [reset database]"), std::string::npos) << inst.Log();
    // The bracket is left open so that the text matches an error entry of whichever command.
    EXPECT_EQ(inst.Log().find("error [command"), std::string::npos) << inst.Log();
    // The program stores into the new file.
    ASSERT_TRUE(dde.Poke("ddd", "85,1" + Readings(90), CF_TEXT, error));
    ASSERT_TRUE(Command("1"));
    // Field 3 is column c, which belongs to 85, the third temperature in the settings.
    EXPECT_EQ(Results(inst).at(1).at(3), "90");
    EXPECT_TRUE(program.Running());
}

// Code 5 without a spreadsheet program registered; codes 6 and 7 print, here
// lists without components (the printing itself: tests/print/WinePrintTest.cpp).
TEST_F(CommandTest, WithoutExcelTheReportIsLoggedAndThePrintCodesSelectTheirLists)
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

TEST_F(CommandTest, TheCommandPollRunsWhileTheTrayMenuIsOpen)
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
