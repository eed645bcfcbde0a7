// Closing, the tray icon's clicks and the tray menu, on the real widgets.
#include <QCloseEvent>
#include <QCursor>
#include <QPointer>

#include "WindowFixture.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

class TrayMenuTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ds.Open();
    }
};

}  // namespace

TEST_F(TrayMenuTest, ClosingOnlyHidesAndTheProgramKeepsRunning)
{
    int lastClosed = 0;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ++lastClosed; });
    QPointer<ResultsWindow> alive(&window);
    for (bool shownFirst : {true, false}) {
        SCOPED_TRACE(shownFirst ? "shown" : "hidden");
        if (shownFirst) window.ShowWindow();
        ProcessEvents();
        EXPECT_FALSE(window.close());  // the title-bar button, Alt+F4
        ProcessEvents();
        EXPECT_FALSE(window.isVisible());
        // A close request the window system sends.
        window.ShowWindow();
        QCloseEvent request;
        QApplication::sendEvent(&window, &request);
        EXPECT_FALSE(request.isAccepted());
        EXPECT_FALSE(window.isVisible());
    }
    EXPECT_FALSE(form.FormCloseQuery());  // a session's question gets no, too
    EXPECT_FALSE(window.isVisible());
    ProcessEvents();
    EXPECT_FALSE(alive.isNull());
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(lastClosed, 0);
    EXPECT_EQ(control.terminations, 0);
    EXPECT_TRUE(ds.IsOpen());
    window.ShowWindow();  // and it comes back
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TrayMenuTest, TheMenuHasShowAndExit)
{
    const auto actions = window.pm1()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(window.pm1()->objectName(), "pm1");
    EXPECT_EQ(actions[0], window.Show1());
    EXPECT_EQ(actions[0]->objectName(), "Show1");
    EXPECT_EQ(actions[0]->text(), QString::fromUtf8("显        示"));  // eight blanks
    EXPECT_EQ(actions[0]->text().count(' '), 8);
    EXPECT_EQ(actions[1], window.N1());
    EXPECT_EQ(actions[1]->objectName(), "N1");
    EXPECT_EQ(actions[1]->text(), QString::fromUtf8("退出系统"));
    EXPECT_EQ(tray.Icon().toolTip(), "mirtavon");

    // Show1 shows the hidden window and changes nothing else.
    ASSERT_FALSE(window.isVisible());
    window.Show1()->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(ds.IsOpen());
    EXPECT_EQ(control.terminations, 0);

    // N1 releases the dataset and asks the program to end.
    window.N1()->trigger();
    EXPECT_FALSE(ds.IsOpen());
    EXPECT_EQ(window.DBGrid1()->model()->rowCount(), 0);
    EXPECT_EQ(control.terminations, 1);
    // Releasing twice (exit, then the window's destruction) is harmless.
    form.FormDestroy();
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(TrayMenuTest, TheIconsButtonsOpenTheMenuOrShowTheWindow)
{
    auto& icon = tray.Icon();
    // Right button: the menu at the cursor, while the window stays hidden.
    Q_EMIT icon.activated(QSystemTrayIcon::Context);
    ProcessEvents();
    EXPECT_TRUE(window.pm1()->isVisible());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.pm1()->geometry().adjusted(-2, -2, 2, 2).contains(QCursor::pos()))
        << window.pm1()->geometry().x() << "," << window.pm1()->geometry().y();
    window.pm1()->hide();

    // Other reasons (double and middle clicks) do nothing.
    for (auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown})
        Q_EMIT icon.activated(reason);
    ProcessEvents();
    EXPECT_FALSE(window.pm1()->isVisible());
    EXPECT_FALSE(window.isVisible());

    // Left button: the window.
    Q_EMIT icon.activated(QSystemTrayIcon::Trigger);
    ProcessEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.pm1()->isVisible());

    // The same through the tray message's numbers.
    window.HideWindow();
    form.TrayIconMessage(0x200);  // mouse move
    EXPECT_FALSE(window.isVisible());
    form.TrayIconMessage(0x201);  // left button down
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(control.terminations, 0);
}
