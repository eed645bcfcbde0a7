// Closing, the tray icon's clicks and the tray menu, on each platform's real
// window and icon.
#include <string>
#include <utility>
#include <vector>

#include "WindowContract.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

class TrayAndMenuTest : public WindowContract {
protected:
    void SetUp() override { dataset.Open(); }
};

}  // namespace

TEST_F(TrayAndMenuTest, CloseRequestsOnlyHideAndTheProgramKeepsRunning)
{
    for (bool shownFirst : {true, false}) {
        for (auto request : {CloseRequest::CloseBox, CloseRequest::WindowSystem}) {
            SCOPED_TRACE(std::string(shownFirst ? "shown" : "hidden") +
                         (request == CloseRequest::CloseBox ? ", the close box" : ", a close message"));
            if (shownFirst) view.ShowWindow();
            window->Settle();
            EXPECT_FALSE(window->RequestClose(request));
            window->Settle();
            EXPECT_TRUE(window->Alive());
            EXPECT_FALSE(window->Visible());
        }
    }
    view.ShowWindow();
    window->Settle();
    EXPECT_FALSE(window->RequestClose(CloseRequest::SessionEnd));  // no: the session may not end
    EXPECT_FALSE(window->Visible());
    window->Settle();
    EXPECT_TRUE(window->Alive());
    EXPECT_EQ(control.terminations, 0);
    EXPECT_TRUE(dataset.IsOpen());
    view.ShowWindow();  // and it comes back
    EXPECT_TRUE(window->Visible());
}

TEST_F(TrayAndMenuTest, TheMenuHasShowAndExit)
{
    EXPECT_EQ(window->MenuEntries(),
              (std::vector<std::pair<std::string, std::string>>{{"Show1", "显        示"},  // eight blanks
                                                                {"N1", "退出系统"}}));
    EXPECT_EQ(window->TrayTip(), "mirtavon");

    // Show1 shows the hidden window and changes nothing else.
    ASSERT_FALSE(window->Visible());
    window->Choose("Show1");
    window->Settle();
    EXPECT_TRUE(window->Visible());
    EXPECT_TRUE(dataset.IsOpen());
    EXPECT_EQ(control.terminations, 0);

    // N1 releases the dataset and asks the program to end.
    window->Choose("N1");
    EXPECT_FALSE(dataset.IsOpen());
    window->Settle();
    EXPECT_EQ(window->RowCount(), 0);
    EXPECT_EQ(control.terminations, 1);
    // Releasing twice (exit, then the window's destruction) is harmless.
    form.FormDestroy();
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(TrayAndMenuTest, TheIconsButtonsOpenTheMenuOrShowTheWindow)
{
    // Other events (the pointer passing, double and middle clicks) do nothing.
    for (auto event : {TrayEvent::MouseMove, TrayEvent::DoubleClick, TrayEvent::MiddleButton}) {
        window->Tray(event);
        window->Settle();
        EXPECT_FALSE(window->MenuOpen());
        EXPECT_FALSE(window->Visible());
    }

    // Right button: the menu at the cursor, while the window stays hidden.
    const TrayMenuSeen menu = window->RightClickTray();
    EXPECT_TRUE(menu.opened);
    EXPECT_TRUE(menu.atCursor) << menu.where;
    window->Settle();
    EXPECT_FALSE(window->Visible());  // the menu alone does not show it

    // Left button: the window.
    window->Tray(TrayEvent::LeftButton);
    window->Settle();
    EXPECT_TRUE(window->Visible());
    EXPECT_FALSE(window->MenuOpen());

    // Even while the window is shown, the menu comes and the window stays.
    const TrayMenuSeen again = window->RightClickTray();
    EXPECT_TRUE(again.opened);
    EXPECT_TRUE(window->Visible());

    // The same through the tray message's numbers.
    view.HideWindow();
    form.TrayIconMessage(0x200);  // mouse move
    EXPECT_FALSE(window->Visible());
    form.TrayIconMessage(0x201);  // left button down
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(control.terminations, 0);
}
