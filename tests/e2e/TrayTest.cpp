// The notification-area icon of the installed program on a real X server
// with a tray (the display ./x test starts, in DRIFTSORT_DISPLAY), driven
// with real pointer clicks. All in one test: the tests share that display.
#include <gtest/gtest.h>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>

#include <cstdlib>
#include <optional>
#include <vector>

#include "BusProgram.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

// A snapshot taken by XDisplay::Info; it does not follow the window when that moves or closes.
struct XWindow {
    qulonglong id = 0;
    QRect geometry;  // on the screen
    bool viewable = false;
    bool overrideRedirect = false;
};

// The X tools (xdotool, xwininfo, xprop) on one display.
class XDisplay {
public:
    explicit XDisplay(QString display) : display_(std::move(display)) {}

    // Returns what the tool wrote to stdout, or an empty string if it did not start, took over
    // five seconds or crashed. The exit code is not looked at, so callers take empty output as "no
    // such window". The fixed locale keeps the output in UTF-8, which the comparison with the
    // window title needs.
    QString Run(const QString& program, const QStringList& args) const
    {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        env.insert("LC_ALL", "C.UTF-8");
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit) return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    std::optional<XWindow> Info(qulonglong id) const
    {
        // Each number follows its label, as in "Width: 615", and may be negative for a window
        // partly off the screen. A label that is not found gives -1.
        const QString out = Run("xwininfo", {"-id", QString::number(id)});
        auto number = [&](const char* label) {
            auto m = QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(out);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        if (out.isEmpty()) return std::nullopt;
        XWindow w;
        w.id = id;
        w.geometry =
            QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
        // Viewable is more than mapped: all of the window's ancestors are mapped too.
        // Override-redirect windows are those the window manager leaves alone, as pop-up menus
        // are.
        w.viewable = out.contains("Map State: IsViewable");
        w.overrideRedirect = out.contains("Override Redirect State: yes");
        return w;
    }

    std::vector<qulonglong> Search(const QStringList& args) const
    {
        std::vector<qulonglong> ids;
        // xdotool prints one decimal id a line; no match gives an empty list.
        for (const auto& line : Run("xdotool", QStringList{"search"} + args).split('\n', Qt::SkipEmptyParts))
            ids.push_back(line.trimmed().toULongLong());
        return ids;
    }

    QString Property(qulonglong id, const QString& name) const
    {
        // The output has the form "NAME(TYPE) = value". It is trimmed because callers compare its
        // end, which would otherwise be a line break.
        return Run("xprop", {"-id", QString::number(id), name}).trimmed();
    }

    // The windows of process pid docked in trayer's panel.
    std::vector<XWindow> TrayIconsOf(qint64 pid) const
    {
        std::vector<XWindow> icons;
        for (qulonglong panel : Search({"--classname", "panel"})) {
            const QString tree = Run("xwininfo", {"-id", QString::number(panel), "-tree"});
            // In the tree a child's line starts with blanks and its hexadecimal id. The lines for
            // the root and parent windows start with words and do not match.
            static const QRegularExpression child("^\\s+(0x[0-9a-f]+) ", QRegularExpression::MultilineOption);
            for (auto it = child.globalMatch(tree); it.hasNext();) {
                const qulonglong id = it.next().captured(1).toULongLong(nullptr, 16);
                // The "= " before the number makes the match exact: pid 234 does not match a
                // window of pid 1234.
                if (Property(id, "_NET_WM_PID").endsWith("= " + QString::number(pid)))
                    if (auto w = Info(id); w && w->viewable) icons.push_back(*w);
            }
        }
        return icons;
    }

    // A mapped pop-up window of process pid: the menu.
    std::optional<XWindow> PopupOf(qint64 pid, qulonglong except) const
    {
        // The tray icon belongs to the same process, so the caller passes its id as the one to
        // leave out.
        for (qulonglong id : Search({"--onlyvisible", "--pid", QString::number(pid)}))
            if (id != except)
                if (auto w = Info(id); w && w->viewable && w->overrideRedirect) return w;
        return std::nullopt;
    }

    std::optional<XWindow> ResultsWindowOf(qint64 pid) const
    {
        // The closing quote and the "= " make this the whole title, not a part of one. Asking for
        // a window that is not override-redirect keeps menus out.
        for (qulonglong id : Search({"--onlyvisible", "--pid", QString::number(pid)}))
            if (Property(id, "_NET_WM_NAME").endsWith("= \"试验报告\""))
                if (auto w = Info(id); w && w->viewable && !w->overrideRedirect) return w;
        return std::nullopt;
    }

    void Click(QPoint at, int button) const
    {
        // The pointer moves first and rests a moment, so that the window under it can notice it
        // before the button goes down. Button 1 is the left one, 3 the right.
        Run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
        Pump(150ms);
        Run("xdotool", {"click", QString::number(button)});
    }
    void Key(const QString& key) const { Run("xdotool", {"key", key}); }

private:
    QString display_;
};

}  // namespace

// The three blocks build on each other: the menu is opened and closed with the window hidden, a
// left click then shows the window, and the menu's exit ends the program. Their order cannot be
// changed freely.
TEST(TrayTest, TheIconOpensTheMenuShowsTheWindowAndExitRemovesIt)
{
    const char* display = std::getenv("DRIFTSORT_DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "DRIFTSORT_DISPLAY is not set: this test needs an X server with a tray (./x test starts one)";
    const XDisplay x(display);
    if (x.Search({"--classname", "panel"}).empty()) GTEST_SKIP() << "no trayer panel on " << display;

    PrivateBus bus;
    Installation inst;
    QProcessEnvironment env;
    env.insert("DISPLAY", display);
    // The xcb platform makes real X windows, which the X tools can find and click.
    env.insert("QT_QPA_PLATFORM", "xcb");
    Program program(inst, bus, "DriftSort", env);
    ASSERT_TRUE(program.Start()) << program.Output().toStdString();
    const qint64 pid = program.Process().processId();
    auto visible = [&] { return program.WindowProperty("TForm1", "Visible").toBool(); };

    // The icon is docked in the notification area, once.
    std::vector<XWindow> icons;
    // The condition assigns the list it tests, so the icons found by the last try are still there
    // after the wait. The menu and window waits below work the same way.
    ASSERT_TRUE(WaitFor([&] { return !(icons = x.TrayIconsOf(pid)).empty(); }, 10s)) << inst.Log();
    ASSERT_EQ(icons.size(), 1u);
    const XWindow icon = icons.front();
    // Taken once and used for every later click, so the icon has to stay where it is.
    const QPoint onIcon = icon.geometry.center();
    EXPECT_FALSE(visible());

    {
        SCOPED_TRACE("right click while hidden");
        x.Click(onIcon, 3);
        std::optional<XWindow> menu;
        ASSERT_TRUE(WaitFor([&] { return (menu = x.PopupOf(pid, icon.id)).has_value(); }, 5s));
        // At the mouse, moved only as far as needed to stay on the screen.
        EXPECT_TRUE(menu->geometry.adjusted(-2, -2, 2, 2).contains(onIcon))
            << menu->geometry.x() << "," << menu->geometry.y() << " " << menu->geometry.width() << "x"
            << menu->geometry.height();
        EXPECT_GT(menu->geometry.height(), 20);  // two entries
        // Bounds rather than an exact height, which depends on font and style.
        EXPECT_LT(menu->geometry.height(), 120);
        EXPECT_FALSE(visible());
        EXPECT_FALSE(x.ResultsWindowOf(pid).has_value());
        x.Key("Escape");
        // The menu has to be gone before the next block, which checks that a left click opens
        // none.
        EXPECT_TRUE(WaitFor([&] { return !x.PopupOf(pid, icon.id).has_value(); }, 5s));
        EXPECT_FALSE(visible());
    }
    {
        SCOPED_TRACE("left click");
        x.Click(onIcon, 1);
        // The program's own property comes first, then the X server's view: the window must really
        // be on the screen under its title.
        ASSERT_TRUE(WaitFor(visible, 5s));
        std::optional<XWindow> window;
        ASSERT_TRUE(WaitFor([&] { return (window = x.ResultsWindowOf(pid)).has_value(); }, 5s));
        EXPECT_EQ(window->geometry.size(), QSize(615, 749));
        // Always on top, and a utility window, which task bars leave out.
        EXPECT_TRUE(x.Property(window->id, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"));
        EXPECT_TRUE(x.Property(window->id, "_NET_WM_WINDOW_TYPE").contains("_NET_WM_WINDOW_TYPE_UTILITY"));
        EXPECT_FALSE(x.PopupOf(pid, icon.id).has_value());
    }
    {
        SCOPED_TRACE("exit through the menu");
        x.Click(onIcon, 3);
        std::optional<XWindow> menu;
        ASSERT_TRUE(WaitFor([&] { return (menu = x.PopupOf(pid, icon.id)).has_value(); }, 5s));
        // N1 is the second of the two entries; clicked after a moment, as a
        // person would.
        Pump(500ms);
        const QRect m = menu->geometry;
        // Three quarters down is the middle of the lower entry if both are equally high. With top
        // 100 and height 60 the click is at 100 + 45 = 145, and the second entry reaches from 130
        // to 160.
        x.Click(QPoint(m.center().x(), m.top() + m.height() * 3 / 4), 1);
        EXPECT_TRUE(WaitFor([&] { return x.TrayIconsOf(pid).empty(); }, 10s));
        ASSERT_TRUE(program.WaitForExit(10s));
        EXPECT_EQ(program.Process().exitCode(), 0);
        EXPECT_NE(inst.Log().find("ended"), std::string::npos) << inst.Log();
        // Asked again after the exit: no icon may stay behind in the panel once its process has
        // ended.
        EXPECT_TRUE(x.TrayIconsOf(pid).empty());
    }
}
