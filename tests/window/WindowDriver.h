#pragma once
// What the window-contract suite asks of a platform's results window. Each
// platform implements it once over its real window, grid, navigator, tray
// icon and menu; the suite's cases are written against it alone, so a new
// platform inherits them all by writing its driver.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Log.h"
#include "store/ResultsDataset.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"

namespace driftsort::test {

// A rectangle: on the screen, or within the client area of its parent.
struct Place {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Place&) const = default;
};

// How far drawn text lies from the left and the right edge of its rectangle;
// -1 when nothing is drawn there.
struct InkMargins {
    int left = -1, right = -1;
    bool Centred() const { return left >= 0 && (left > right ? left - right : right - left) <= 3; }
};

struct FontSeen {
    std::string family;
    int points = 0;    // as asked for
    double drawn = 0;  // the size of the font the grid draws with, in points
};

enum class NavigatorButton { First, Prior, Next, Last };

// The ways the window system asks the window to close.
enum class CloseRequest {
    CloseBox,      // the title-bar button, Alt+F4
    WindowSystem,  // a close message from outside
    SessionEnd,    // the session is ending: may it?
};

// The tray icon's events other than the right button.
enum class TrayEvent { LeftButton, DoubleClick, MiddleButton, MouseMove };

struct DeleteQuestion {
    bool shown = false;
    std::string title;
    std::string text;
    bool okAndCancel = false;  // its buttons are OK and Cancel
};

struct TrayMenuSeen {
    bool opened = false;
    bool atCursor = false;  // where the mouse pointer is, as the platform places menus
    std::string where;      // for the failure message
};

class WindowDriver {
public:
    virtual ~WindowDriver() = default;

    // The form's handlers and the window as the core sees it.
    virtual TForm1& Form() = 0;
    virtual ResultsView& View() = 0;
    // Handles what waits, as the event loop would.
    virtual void Settle() = 0;

    // The window.
    virtual std::string Title() = 0;
    virtual bool Visible() = 0;
    // The window is still there, and its end would not end the program.
    virtual bool Alive() = 0;
    virtual Place ClientSize() = 0;  // x and y 0
    virtual Place Frame() = 0;       // on the screen, with the border
    // What the platform centres at the first show, where it is now: the frame
    // on Win32; on Qt the client area's size at the frame's place, since the
    // window system adds its frame only once the window is shown.
    virtual Place CentredPart() = 0;
    virtual Place WorkArea() = 0;  // of the screen, without task bars
    virtual void MoveFrameTo(int x, int y) = 0;
    virtual bool FixedSize() = 0;  // the user cannot resize it
    virtual bool HasMinimiseOrMaximise() = 0;
    virtual bool OnTop() = 0;
    virtual bool InTaskBar() = 0;
    virtual FontSeen Font() = 0;

    // Its parts.
    virtual Place GridPlace() = 0;       // within the window; width 0 when not its child
    virtual Place NavigatorPlace() = 0;  // within the window; width 0 when not its child
    virtual std::string NavigatorButtonName(NavigatorButton b) = 0;
    virtual Place NavigatorButtonPlace(NavigatorButton b) = 0;  // within the navigator
    virtual void Click(NavigatorButton b) = 0;
    virtual bool Enabled(NavigatorButton b) = 0;

    // The grid.
    virtual int ColumnCount() = 0;
    virtual std::string ColumnTitle(int column) = 0;
    virtual int ColumnWidth(int column) = 0;
    virtual bool ColumnTitleCentred(int column) = 0;
    virtual void DragColumnWidth(int column, int width) = 0;  // as the user would
    virtual int RowCount() = 0;
    virtual std::string CellText(int row, int column) = 0;
    virtual bool CellCentred(int row, int column) = 0;
    // The colour (0xRRGGBB) the cells of a row are drawn in; none keeps the grid's own.
    virtual std::optional<std::uint32_t> TextColour(int row, bool selected) = 0;
    // Pixels of the cell as drawn now that are (close to) pure red.
    virtual int RedPixels(int row, int column) = 0;
    virtual InkMargins TitleInk(int column) = 0;
    virtual InkMargins CellInk(int row, int column) = 0;
    virtual void Redraw() = 0;
    virtual int CurrentRow() = 0;
    // The rows selected, each whole; a row selected in part shows as -1.
    virtual std::vector<int> SelectedRows() = 0;
    // The rows whose indicator is drawn; none when the grid has no indicator column.
    virtual std::optional<std::vector<int>> IndicatedRows() = 0;
    virtual bool RowOnScreen(int row) = 0;
    virtual void ClickRow(int row) = 0;
    // Tries each way the user could start editing the cell (keys, double click).
    virtual void TryToEdit(int row, int column) = 0;
    virtual bool Editing() = 0;
    virtual bool CellEditable(int row, int column) = 0;

    // Delete on the grid with these modifier keys; the question, if one comes,
    // is answered ok or not, after meanwhile ran while it was open.
    virtual DeleteQuestion PressDelete(bool ctrl, bool shift, bool ok, const std::function<void()>& meanwhile) = 0;

    // True when the request was granted (the window would close, the session end).
    virtual bool RequestClose(CloseRequest request) = 0;

    // The tray icon and its menu.
    virtual std::string TrayTip() = 0;
    virtual void Tray(TrayEvent event) = 0;
    // The right button: the menu, closed again before this returns.
    virtual TrayMenuSeen RightClickTray() = 0;
    virtual bool MenuOpen() = 0;
    // The menu's entries as name and text, in order.
    virtual std::vector<std::pair<std::string, std::string>> MenuEntries() = 0;
    virtual void Choose(const std::string& entry) = 0;
};

// The platform's window on the dataset, with its tray icon and the form's
// handlers, as the program's entry makes them.
std::unique_ptr<WindowDriver> MakeWindowDriver(ResultsDataset& dataset, AppControl& app, Log& log);

}  // namespace driftsort::test
