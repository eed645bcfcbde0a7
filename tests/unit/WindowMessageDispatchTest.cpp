// What the program's two windows do with the window messages others send
// them: the results window (window.TForm1) and the hidden application window
// (window.TApplication).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CountingAppControl.h"
#include "DataPassword.h"
#include "common/Log.h"
#include "shell/ApplicationWindow.h"
#include "store/DatabaseConnections.h"
#include "store/ResultsDataset.h"
#include "ui/FormWindow.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"

using namespace driftsort;

namespace {

using Calls = std::vector<std::string>;

// Stands in for the results window and logs the calls that act on it, in order. Showing and hiding
// also update visible, so code that asks for the state gets a consistent answer. Caption changes
// are stored but not logged.
class RecordingView final : public ResultsView {
public:
    Calls calls;
    bool visible = false;
    std::string caption = "试验报告";

    void ShowWindow() override
    {
        calls.push_back("show");
        visible = true;
    }
    void HideWindow() override
    {
        calls.push_back("hide");
        visible = false;
    }
    bool IsWindowVisible() const override { return visible; }
    // Leaves visible alone: raising a hidden window does not show it, which ShowCommandsAndTitles
    // relies on.
    void SetForeground() override { calls.push_back("foreground"); }
    void SetColumnTitle(int, const std::string&) override { calls.push_back("title"); }
    void SetColumnWidth(int, int) override { calls.push_back("width"); }
    void PopupMenuAtCursor() override { calls.push_back("menu"); }
    bool ConfirmDelete() override { return false; }
    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& c) override { caption = c; }
};

class NoTray final : public TrayIcon {
public:
    void Add() override {}
    void Remove() override {}
};

class WindowMessageDispatchTest : public ::testing::Test {
protected:
    DatabaseConnections connections{test::Password};
    ResultsDataset ADOQuery1{connections};
    RecordingView view;
    NoTray tray;
    test::CountingAppControl app;
    MemoryLog log;
    TForm1 form{ADOQuery1, view, tray, app, log};
    FormWindow formWindow{form, view};
    ApplicationWindow applicationWindow{"Driftsort", form, log};
};

// Only a view of the string's memory, so the string must outlive its use. Taking the size from the
// string keeps zero bytes inside the block.
std::span<const std::uint8_t> Bytes(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST_F(WindowMessageDispatchTest, MessagesReachTheFormsHandlers)
{
    struct Case {
        const char* name;
        // Both windows get the close messages, but only the results window reacts to the tray
        // callback.
        bool toApplication;  // else to the results window
        bool shownBefore;
        std::uint32_t msg;
        std::int64_t lParam;
        std::int64_t result;
        Calls calls;
    };
    const Case cases[] = {
        // Every close request only hides; the session may not end (answer 0).
        {"WM_CLOSE", false, true, 0x10, 0, 0, {"hide"}},
        {"WM_CLOSE while hidden", false, false, 0x10, 0, 0, {"hide"}},
        {"WM_QUERYENDSESSION", false, true, 0x11, 0, 0, {"hide"}},
        {"WM_CLOSE to the application", true, true, 0x10, 0, 0, {"hide"}},
        {"WM_QUERYENDSESSION to the application", true, true, 0x11, 0, 0, {"hide"}},
        // The tray callback, WM_USER + 100, with the mouse event in lParam.
        {"tray: right button down", false, false, 0x464, 0x204, 0, {"foreground", "menu"}},
        {"tray: left button down", false, false, 0x464, 0x201, 0, {"foreground", "show"}},
        {"tray: mouse move", false, false, 0x464, 0x200, 0, {}},
        {"tray: left double click", false, false, 0x464, 0x203, 0, {}},
        {"tray: right button up", false, true, 0x464, 0x205, 0, {}},
        {"tray message to the application", true, false, 0x464, 0x201, 0, {}},
        // The block of a WM_COPYDATA travels apart; the bare message does nothing.
        {"WM_COPYDATA without its block", false, false, 0x4A, 0, 0, {}},
        {"WM_USER + 99", false, true, 0x463, 0x201, 0, {}},
        {"WM_APP + 12", false, true, 0x800C, 1, 0, {}},
        {"WM_APP + 12 to the application", true, true, 0x800C, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one view, and a hide in one of them would otherwise carry over into the
        // next.
        view.calls.clear();
        view.visible = c.shownBefore;
        // The two windows are of different classes, so one branch is cast to their common base to
        // give the conditional a single type.
        WindowBehaviour& target = c.toApplication ? static_cast<WindowBehaviour&>(applicationWindow) : formWindow;
        EXPECT_EQ(target.SendMessage(c.msg, 7, c.lParam), c.result);
        EXPECT_EQ(view.calls, c.calls);
    }
    // Checked once after the loop, since no message in the table may end the program, not even a
    // WM_COPYDATA code without its block.
    EXPECT_EQ(app.terminations, 0);
    EXPECT_EQ(view.caption, "试验报告");
}

TEST_F(WindowMessageDispatchTest, OnlyTheResultsWindowEndsTheProgramOnCopyDataOne)
{
    struct Case {
        std::string block;
        int terminations;  // from the results window; the application window never ends it
    };
    // The block counts as text up to its first zero byte, and that text must be exactly "1". So
    // "1\0x" ends the program, while "10", "1 " and a block starting with a zero byte do not.
    // Blocks with zeros inside need an explicit length, as a std::string made from a literal stops
    // at the first one. "\0" and "1" are separate literals because "\01" would be read as a single
    // octal escape.
    const Case cases[] = {
        {"1", 1},
        {std::string("1\0x", 3), 1},
        {"1" + std::string(254, '\0') + "x", 1},
        {"10", 0},
        {"1 ", 0},
        {"", 0},
        {std::string("\0"
                     "1",
                     2),
         0},
        {std::string(254, 'x') + "1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        app.terminations = 0;
        // The application window gets the same block first, so the count must still be 0 before
        // the results window has its turn.
        applicationWindow.CopyData(0, Bytes(c.block));
        EXPECT_EQ(app.terminations, 0);
        formWindow.CopyData(12345, Bytes(c.block));
        EXPECT_EQ(app.terminations, c.terminations);
    }
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(WindowMessageDispatchTest, ShowCommandsAndTitles)
{
    struct Case {
        // The Windows show commands: 0 is SW_HIDE, 5 is SW_SHOW and 9 is SW_RESTORE.
        int command;
        bool shownBefore;
        bool shownAfter;
    };
    for (const Case& c : {Case{0, true, false}, Case{0, false, false}, Case{5, false, true}, Case{9, false, true},
                          Case{9, true, true}}) {
        SCOPED_TRACE(c.command);
        view.visible = c.shownBefore;
        EXPECT_EQ(formWindow.ShowWindow(c.command), c.shownBefore);  // the answer is the state before
        EXPECT_EQ(formWindow.Visible(), c.shownAfter);
    }
    // The results window keeps its title in the view, so the new text must appear there and be
    // read back from there.
    formWindow.SetText("renamed");
    EXPECT_EQ(view.caption, "renamed");
    EXPECT_EQ(formWindow.Text(), "renamed");

    // The application window is never shown: bringing it forward only raises
    // the results window (which the view leaves hidden when it is hidden).
    view.calls.clear();
    // The last case above leaves the view visible, so it is hidden again here to prove that
    // raising does not show it.
    view.visible = false;
    // The restore command, SetForeground and BringToTop each raise the results window once, which
    // makes the three entries expected below. The answer is false because this window was not
    // visible before.
    EXPECT_FALSE(applicationWindow.ShowWindow(9));
    applicationWindow.SetForeground();
    applicationWindow.BringToTop();
    EXPECT_EQ(view.calls, (Calls{"foreground", "foreground", "foreground"}));
    EXPECT_FALSE(view.visible);
    EXPECT_FALSE(applicationWindow.Visible());
    EXPECT_TRUE(log.Contains("single instance", "brought this instance forward"));
    // Its title is the application title until a second start renames it.
    EXPECT_EQ(applicationWindow.Text(), "Driftsort");
    applicationWindow.SetText("");
    EXPECT_EQ(applicationWindow.Text(), "");
    // Blanking the application title must not reach the results window, which keeps its own
    // caption.
    EXPECT_EQ(view.caption, "renamed");
}
