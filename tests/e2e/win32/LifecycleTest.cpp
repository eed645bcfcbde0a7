// How the Windows program ends and stays single: code 8 with the host's core
// window, WM_COPYDATA, and a second start.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "DdemlClient.h"
#include "WinProgram.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

// Stands in for the host's core window, class TCoreForm: records the titles
// it is given and the messages it is sent.
class HostCoreWindow {
public:
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        std::wstring titleWhenSent;
    };

    HostCoreWindow()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &HostCoreWindow::Procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TCoreForm";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, L"TCoreForm", L"Ostervane core", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~HostCoreWindow() { DestroyWindow(window_); }
    const std::vector<std::wstring>& Titles() const { return titles_; }
    const std::vector<Message>& Messages() const { return messages_; }

private:
    static LRESULT CALLBACK Procedure(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<HostCoreWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (self && msg == WM_SETTEXT) {
            // A text from an A function arrives converted; W is what the window holds.
            self->titles_.push_back(reinterpret_cast<const wchar_t*>(lParam));
        } else if (self && msg >= WM_APP && msg <= 0xBFFF) {
            wchar_t title[256] = {};
            GetWindowTextW(w, title, 256);
            self->messages_.push_back({msg, wParam, lParam, title});
            return 77;
        }
        return DefWindowProcW(w, msg, wParam, lParam);
    }
    HWND window_ = nullptr;
    std::vector<std::wstring> titles_;
    std::vector<Message> messages_;
};

class LifecycleTest : public ::testing::Test {
protected:
    Installation inst;
    WinProgram program{inst};
    void SetUp() override { ASSERT_TRUE(program.Start()) << inst.Log(); }
    static bool Visible(HWND w) { return w && IsWindowVisible(w); }
};

}  // namespace

TEST_F(LifecycleTest, Code8SignalsTheHostsCoreWindowAndEnds)
{
    HostCoreWindow host;
    const ULONGLONG sent = GetTickCount64();
    ASSERT_EQ(program.Dde({"poke", "shua", "8"}).exitCode, 0);
    ASSERT_TRUE(program.WaitForExit(10s)) << inst.Log();
    const ULONGLONG took = GetTickCount64() - sent;
    // Two waits of a second, one before and one after the signal.
    EXPECT_GE(took, 2000u);
    ASSERT_EQ(host.Titles(), std::vector<std::wstring>{L""});
    ASSERT_EQ(host.Messages().size(), 1u);
    const auto& m = host.Messages()[0];
    EXPECT_EQ(m.msg, 0x800Cu);
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(m.lParam, 1);
    EXPECT_EQ(m.titleWhenSent, L"");  // the title was cleared first
    EXPECT_NE(inst.Log().find("the host's core window was signalled"), std::string::npos) << inst.Log();
}

TEST_F(LifecycleTest, Code8WithoutTheHostStillEnds)
{
    ASSERT_EQ(program.Dde({"poke", "shua", "8"}).exitCode, 0);
    ASSERT_TRUE(program.WaitForExit(10s)) << inst.Log();
    EXPECT_NE(inst.Log().find("not signalled"), std::string::npos) << inst.Log();
    // The runtime's made-up permission bits call every file readable by all: no warning from them.
    EXPECT_EQ(inst.Log().find("readable by others"), std::string::npos) << inst.Log();
}

TEST_F(LifecycleTest, CopyDataOneEndsTheProgramOtherTextsDoNot)
{
    HWND form = FindWindowA("TForm1", nullptr);
    ASSERT_TRUE(form);
    auto send = [&](const std::string& text) {
        COPYDATASTRUCT block{0, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
        return SendMessageA(form, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
    };
    for (const char* text : {"2", "11", "", " 1"}) {
        SCOPED_TRACE(text);
        send(text);
        EXPECT_FALSE(program.WaitForExit(300ms));
    }
    HostCoreWindow host;
    send("1");
    ASSERT_TRUE(program.WaitForExit(5s)) << inst.Log();
    EXPECT_TRUE(host.Messages().empty());  // only code 8 signals the host
}

TEST_F(LifecycleTest, ASecondStartEndsWhileTheFirstKeepsItsState)
{
    ASSERT_EQ(program.Dde({"poke", "ddd", "kept"}).exitCode, 0);
    ASSERT_EQ(program.Dde({"poke", "shua", "3"}).exitCode, 0);
    HWND form = FindWindowA("TForm1", nullptr);
    ASSERT_TRUE(WaitFor([&] { return Visible(form); }, 3s));

    WinProgram second(inst);
    ASSERT_TRUE(second.Launch());
    ASSERT_TRUE(second.WaitForExit(10s));
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.Item("ddd"), "kept");
    EXPECT_TRUE(Visible(form));
    EXPECT_EQ(FindWindowA("TForm1", nullptr), form);  // the second made no results window
    // The first instance's application window still has the title.
    HWND application = FindWindowA("TApplication", "Driftsort");
    ASSERT_TRUE(application);
    EXPECT_NE(inst.Log().find("another instance runs; this one ends"), std::string::npos) << inst.Log();

    // A hidden window stays hidden when a second start brings the first forward.
    ASSERT_EQ(program.Dde({"poke", "shua", "4"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return !Visible(form); }, 3s));
    WinProgram third(inst);
    ASSERT_TRUE(third.Launch());
    ASSERT_TRUE(third.WaitForExit(10s));
    EXPECT_FALSE(Visible(form));
    EXPECT_TRUE(program.Running());
}

// installation.ini saved by an editor in the ANSI code page: a folder name in
// GBK bytes is no UTF-8, and no path can be made of it.
TEST(LifecycleStartTest, AStartThatCannotRunEndsWithOneAndSaysWhy)
{
    Installation inst;
    std::ofstream(inst.File("installation.ini"), std::ios::binary | std::ios::trunc)
        << "[folders]\r\nDriveE=E\\\xB2\xE2\xCA\xD4\r\nHostFolder=host\r\n[database]\r\nDataPassword="
        << inst.Password() << "\r\n";
    WinProgram program(inst);
    ASSERT_TRUE(program.Launch());
    ASSERT_TRUE(program.WaitForExit(20s));
    EXPECT_EQ(program.ExitCode(), 1u);
    EXPECT_NE(inst.Log().find("the program could not run and ends"), std::string::npos) << inst.Log();
}
