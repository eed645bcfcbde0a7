/*
 * Drives a real results window for the window-contract tests: actions go in as window messages to
 * the form, the grid or a navigator button, and answers are read back from the controls or from
 * captured pixels. The pixel questions share two captures, of the grid and of its header, which
 * the first question or Redraw takes; they are kept until the next Redraw, so a test that changes
 * the window must call it before asking again. Actions that open a message box or a menu block
 * until it closes, so a ModalWatcher is set up beforehand to inspect and answer it.
 */
#include "Win32WindowDriver.h"

#include <cmath>
#include <cstring>

#include "Win32WindowSupport.h"
#include "host/WindowMessages.h"
#include "ui/TForm1.h"
#include "ui/win32/ListViewGrid.h"
#include "ui/win32/NavigatorBar.h"
#include "ui/win32/TrayMenu.h"
#include "ui/win32/WideText.h"

namespace driftsort::test {

namespace {

// A RECT's right and bottom edges lie just outside it, so plain differences give the size: {10,
// 20, 110, 70} becomes 100 by 50 at 10, 20.
Place PlaceOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

NavigatorBar::Button Win32Button(NavigatorButton b)
{
    switch (b) {
    case NavigatorButton::First: return NavigatorBar::First;
    case NavigatorButton::Prior: return NavigatorBar::Prior;
    case NavigatorButton::Next: return NavigatorBar::Next;
    case NavigatorButton::Last: return NavigatorBar::Last;
    }
    // A value that no case names comes out as First, so a further button needs a case of its own
    // above.
    return NavigatorBar::First;
}

// Where the pixels unlike the rectangle's own background lie, a few pixels in from its edges.
InkMargins Margins(const Capture& image, RECT r)
{
    // The inset keeps borders and grid lines out of the scan. The pixel at the inset corner stands
    // for the background, so ink there would turn the result round.
    const int inset = 3;
    const std::uint32_t background = image.At(r.left + inset, r.top + inset);
    int first = -1, last = -1;
    for (int x = r.left + inset; x < r.right - inset; ++x)
        for (int y = r.top + inset; y < r.bottom - inset; ++y)
            if (image.At(x, y) != background) {
                // Columns are walked from left to right and left at their first ink pixel, so
                // first keeps the leftmost inked column and last ends as the rightmost.
                if (first < 0) first = x;
                last = x;
                break;
            }
    if (first < 0) return {};
    // The extra 1 is there because r.right is exclusive: with r from 100 to 200 and ink from 120
    // to 179, both margins are 20, as centred text should give.
    return {first - r.left, r.right - 1 - last};
}

// A COLORREF keeps red in its lowest byte, while the contract's colours have it highest: RGB(255,
// 0, 0) is 0x0000FF going in and 0xFF0000 coming out.
std::uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

}  // namespace

namespace {

// The window-contract suite's driver for the Win32 window: real windows under
// the real message handling, on Wine's display.
class Win32WindowDriver final : public WindowDriver {
public:
    Win32WindowDriver(ResultsDataset& dataset, AppControl& app, Log& log)
        : window_(dataset, log), form_(dataset, window_, tray_, app, log)
    {
        // Done in the body, since formWindow_ exists only once the member initialisers have run.
        window_.Attach(form_, formWindow_);
    }

    ~Win32WindowDriver() override
    {
        // The window is hidden and detached while form_ and formWindow_ still exist; as members
        // declared after window_, they are destroyed before it.
        window_.HideWindow();
        window_.Detach();
        Pump();
    }

    std::string Title() override { return Narrow(TextOf(FormHandle())); }
    bool Visible() override { return IsWindowVisible(FormHandle()) != FALSE; }
    bool Alive() override
    {
        MSG quit;
        // A pending WM_QUIT counts as the end even while the window exists. PM_NOREMOVE leaves it
        // in the queue, so asking twice gives the same answer.
        return IsWindow(FormHandle()) && !PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
    }

    Place ClientSize() override
    {
        RECT r{};
        GetClientRect(FormHandle(), &r);
        return PlaceOf(r);
    }

    Place Frame() override
    {
        RECT r{};
        GetWindowRect(FormHandle(), &r);
        return PlaceOf(r);
    }

    Place WorkArea() override
    {
        RECT area{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        return PlaceOf(area);
    }

    void MoveFrameTo(int x, int y) override
    {
        // SWP_NOSIZE makes the two zeros for the size count for nothing; stacking order and
        // activation stay as they were too.
        SetWindowPos(FormHandle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    bool FixedSize() override { return !(GetWindowLongW(FormHandle(), GWL_STYLE) & WS_THICKFRAME); }
    bool HasMinimiseOrMaximise() override
    {
        return GetWindowLongW(FormHandle(), GWL_STYLE) & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
    }

    bool OnTop() override { return GetWindowLongW(FormHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST; }
    // A tool window has no task-bar button unless it asks for one.
    bool InTaskBar() override
    {
        const LONG exStyle = GetWindowLongW(FormHandle(), GWL_EXSTYLE);
        return !(exStyle & WS_EX_TOOLWINDOW) || (exStyle & WS_EX_APPWINDOW);
    }

    FontSeen Font() override
    {
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(GridHandle(), WM_GETFONT, 0, 0));
        LOGFONTW asked{};
        // A null font means the control uses the system font, and no LOGFONTW can be read for it;
        // the answer is then an empty FontSeen.
        if (!font || !GetObjectW(font, sizeof asked, &asked)) return {};
        HDC dc = GetDC(GridHandle());
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        HGDIOBJ before = SelectObject(dc, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        // The DC gets its former font back before it is released, since a font still selected into
        // a DC cannot be deleted properly.
        SelectObject(dc, before);
        ReleaseDC(GridHandle(), dc);
        // Gives the size asked for and the size of the font really chosen, both in points. A
        // negative lfHeight means character height without internal leading, hence abs and the
        // subtraction: -12 at 96 dpi is 12 * 72 / 96 = 9 points.
        return {Narrow(asked.lfFaceName), static_cast<int>(std::lround(std::abs(asked.lfHeight) * 72.0 / dpi)),
                (metrics.tmHeight - metrics.tmInternalLeading) * 72.0 / dpi};
    }

    Place GridPlace() override
    {
        // A grid that is not a direct child of the form yields an empty Place, so a wrong parent
        // shows up as a wrong position.
        return GetParent(GridHandle()) == FormHandle() ? PlaceOf(PlaceInForm(GridHandle())) : Place{};
    }

    Place NavigatorPlace() override
    {
        HWND nav = window_.DBNavigator1().Handle();
        return GetParent(nav) == FormHandle() ? PlaceOf(PlaceInForm(nav)) : Place{};
    }

    std::string NavigatorButtonName(NavigatorButton b) override
    {
        return Narrow(TextOf(window_.DBNavigator1().ButtonAt(Win32Button(b))));
    }

    Place NavigatorButtonPlace(NavigatorButton b) override
    {
        RECT r{};
        GetWindowRect(window_.DBNavigator1().ButtonAt(Win32Button(b)), &r);
        // Turns screen coordinates into the navigator's own. The RECT is passed as two POINTs, its
        // top left and bottom right corners, hence the 2.
        MapWindowPoints(nullptr, window_.DBNavigator1().Handle(), reinterpret_cast<POINT*>(&r), 2);
        return PlaceOf(r);
    }

    void Click(NavigatorButton b) override
    {
        // BM_CLICK makes the button go through a press and release and notify its parent, all
        // before SendMessageW returns.
        SendMessageW(window_.DBNavigator1().ButtonAt(Win32Button(b)), BM_CLICK, 0, 0);
    }

    bool Enabled(NavigatorButton b) override
    {
        return IsWindowEnabled(window_.DBNavigator1().ButtonAt(Win32Button(b))) != FALSE;
    }

    // The list view has no message for its number of columns, so its header control is asked.
    int ColumnCount() override { return static_cast<int>(SendMessageW(Header(), HDM_GETITEMCOUNT, 0, 0)); }
    std::string ColumnTitle(int column) override { return Narrow(ColumnAt(column).title); }
    int ColumnWidth(int column) override { return ColumnAt(column).width; }
    // The list view's column and the header's item both.
    bool ColumnTitleCentred(int column) override
    {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        SendMessageW(Header(), HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
        // The mask drops the header's other format bits, such as HDF_STRING, which would make a
        // plain comparison with HDF_CENTER fail.
        return ColumnAt(column).format == LVCFMT_CENTER && (item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER;
    }

    void DragColumnWidth(int column, int width) override
    {
        // The width is set by message and no mouse is moved, so the outcome does not depend on
        // where the pointer is.
        SendMessageW(GridHandle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width);
    }

    int RowCount() override { return static_cast<int>(SendMessageW(GridHandle(), LVM_GETITEMCOUNT, 0, 0)); }
    // The grid's text of a cell, as the list view asks for it.
    std::string CellText(int row, int column) override
    {
        wchar_t text[256] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        // The size includes the closing zero, so a longer text comes back cut to 255 characters.
        item.cchTextMax = 256;
        SendMessageW(GridHandle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return Narrow(text);
    }

    // A list view draws each cell as its column says.
    bool CellCentred(int, int column) override { return ColumnAt(column).format == LVCFMT_CENTER; }
    // The answers for the row and for some of its cells must agree.
    std::optional<std::uint32_t> TextColour(int row, bool selected) override
    {
        std::optional<std::uint32_t> first;
        // Tells "nothing asked yet" from a first answer of no colour; without it, a row without a
        // colour and a cell with one would seem to agree.
        bool asked = false;
        // -1 asks about the row as a whole, the others about single cells. Cell 0 is left out
        // because the grid draws that column itself and gives no colour for it.
        for (int subItem : {-1, 1, 6}) {
            const Drawn d = AskDraw(FormHandle(), GridHandle(), row, selected, subItem);
            std::optional<std::uint32_t> colour;
            if (d.result & CDRF_NEWFONT)
                colour = Rgb(d.text);
            else if (d.text != RGB(1, 2, 3))
                return 0x1000000u;  // a colour changed without a new font: none a grid would draw
            if (!asked)
                first = colour;
            else if (colour != first)
                return 0x1000000u;
            asked = true;
        }
        return first;
    }

    // Pixels of a cell as drawn on the screen.
    int RedPixels(int row, int column) override
    {
        // Uses the last capture if there is one, so several cells can be measured on the same
        // picture.
        if (grid_.Empty()) Redraw();
        const RECT cell = CellRect(row, column);
        int red = 0;
        for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
            for (int x = cell.left + 1; x < cell.right - 1; ++x) {
                const std::uint32_t c = grid_.At(x, y);
                // Counts clearly red pixels and leaves out the pale ones at smoothed edges:
                // 0xFF0000 counts, 0xFF8080 does not, its green and blue being 128.
                red += (c >> 16) >= 200 && ((c >> 8) & 0xFF) <= 70 && (c & 0xFF) <= 70;
            }
        return red;
    }

    InkMargins TitleInk(int column) override
    {
        RECT r{};
        SendMessageW(Header(), HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r));
        if (header_.Empty()) Redraw();
        return Margins(header_, r);
    }

    InkMargins CellInk(int row, int column) override
    {
        if (grid_.Empty()) Redraw();
        return Margins(grid_, CellRect(row, column));
    }

    void Redraw() override
    {
        Pump();
        // RDW_UPDATENOW paints before the call returns and RDW_ALLCHILDREN takes in the grid and
        // its header, so the captures below show the present state.
        RedrawWindow(FormHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        Pump();
        grid_.Take(GridHandle());
        header_.Take(Header());
    }

    int CurrentRow() override
    {
        // Searching from -1 starts before the first row; the result is -1 when no row has the
        // focus.
        return static_cast<int>(SendMessageW(GridHandle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    }

    // Each selected item is a whole row: the grid selects full rows.
    std::vector<int> SelectedRows() override
    {
        std::vector<int> rows;
        // Without full-row selection each selected item is reported as -1, which matches no row a
        // test could expect.
        const bool fullRows = SendMessageW(GridHandle(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT;
        // Each hit is the starting point of the next search, which looks only past it; -1 ends the
        // loop.
        for (int r = -1; (r = static_cast<int>(SendMessageW(GridHandle(), LVM_GETNEXTITEM, static_cast<WPARAM>(r),
                                                            LVNI_SELECTED))) >= 0;)
            rows.push_back(fullRows ? r : -1);
        return rows;
    }

    bool RowOnScreen(int row) override
    {
        const int top = static_cast<int>(SendMessageW(GridHandle(), LVM_GETTOPINDEX, 0, 0));
        const int page = static_cast<int>(SendMessageW(GridHandle(), LVM_GETCOUNTPERPAGE, 0, 0));
        // LVM_GETCOUNTPERPAGE counts only rows that fit completely, and the extra 1 admits one cut
        // off at the bottom: with top 5 and page 10, rows 5 to 15 count as on screen.
        return top <= row && row < top + page + 1;
    }

    void ClickRow(int row) override
    {
        const RECT cell = CellRect(row, 3);
        const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        // Must be queued before the press is sent: SendMessageW returns only after the list view
        // has handled the press, so a later button-up would miss that wait.
        PostMessageW(GridHandle(), WM_LBUTTONUP, 0, at);  // ends the list view's wait for a drag
        SendMessageW(GridHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    }

    // Tries the usual ways into an editor one after another: F2 on the chosen row, typing a
    // character, and a double click on the cell. It reports nothing itself; Editing tells whether
    // an editor opened.
    void TryToEdit(int row, int column) override
    {
        ClickRow(row);
        Pump();
        KeyDown(VK_F2, false, false);
        SendMessageW(GridHandle(), WM_CHAR, L'5', 1);
        const RECT cell = CellRect(row, column);
        const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        PostMessageW(GridHandle(), WM_LBUTTONUP, 0, at);
        SendMessageW(GridHandle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    }

    bool Editing() override { return SendMessageW(GridHandle(), LVM_GETEDITCONTROL, 0, 0) != 0; }
    // A list view edits no cell but the first column's label, and that only with LVS_EDITLABELS.
    bool CellEditable(int, int column) override
    {
        return column == 0 && (GetWindowLongW(GridHandle(), GWL_STYLE) & LVS_EDITLABELS);
    }

    // Presses Delete on the grid and answers the question box if one comes. The key message does
    // not return while the box is open, so the watcher has to exist first. The inner block ends
    // the watcher before seen is returned, as its function writes to seen by reference.
    DeleteQuestion PressDelete(bool ctrl, bool shift, bool ok, const std::function<void()>& meanwhile) override
    {
        DeleteQuestion seen;
        {
            // Answers the box as a user would, and keeps what it showed.
            ModalWatcher answerer([&] {
                HWND box = VisibleThreadWindow(L"#32770");
                // No box yet: false means the function has not done its work, and true at its end
                // that it has.
                if (!box) return false;
                seen.shown = true;
                seen.title = Narrow(TextOf(box));
                struct Found {
                    std::wstring text;
                    int buttons = 0;
                } found;
                // The function must be a plain callback and can capture nothing, so found travels
                // through the LPARAM.
                EnumChildWindows(
                    box,
                    [](HWND w, LPARAM p) -> BOOL {
                        auto* f = reinterpret_cast<Found*>(p);
                        wchar_t name[32] = {};
                        GetClassNameW(w, name, 32);
                        const std::wstring t = TextOf(w);
                        // A message box's icon is a Static too, but without text; skipping empty
                        // ones keeps it from replacing the message.
                        if (lstrcmpiW(name, L"Static") == 0 && !t.empty()) f->text = t;
                        if (lstrcmpiW(name, L"Button") == 0) ++f->buttons;
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&found));
                seen.text = Narrow(found.text);
                // Counting the buttons as well rules out a box that has OK and Cancel plus a third
                // one.
                seen.okAndCancel = GetDlgItem(box, IDOK) && GetDlgItem(box, IDCANCEL) && found.buttons == 2;
                // Runs while the box is still open, so a test can act or look behind the
                // unanswered question.
                if (meanwhile) meanwhile();
                SendMessageW(GetDlgItem(box, ok ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
                return true;
            });
            KeyDown(VK_DELETE, ctrl, shift);
            Pump();
        }
        return seen;
    }

    // For the two ways of closing, the answer is whether the window is gone afterwards. For the
    // end of a session it is the window's own reply to WM_QUERYENDSESSION, which says whether it
    // agrees and not whether it has closed.
    bool RequestClose(CloseRequest request) override
    {
        switch (request) {
        case CloseRequest::CloseBox: SendMessageW(FormHandle(), WM_SYSCOMMAND, SC_CLOSE, 0); break;
        case CloseRequest::WindowSystem: SendMessageW(FormHandle(), WM_CLOSE, 0, 0); break;
        case CloseRequest::SessionEnd: return SendMessageW(FormHandle(), WM_QUERYENDSESSION, 0, 0) != 0;
        }
        return !IsWindow(FormHandle());
    }

    std::string TrayTip() override { return tray_.Record().szTip; }
    void Tray(TrayEvent event) override
    {
        LPARAM mouse = WM_MOUSEMOVE;
        switch (event) {
        case TrayEvent::LeftButton: mouse = WM_LBUTTONDOWN; break;
        case TrayEvent::DoubleClick: mouse = WM_LBUTTONDBLCLK; break;
        case TrayEvent::MiddleButton: mouse = WM_MBUTTONDOWN; break;
        case TrayEvent::MouseMove: mouse = WM_MOUSEMOVE; break;
        }
        // Imitates the shell's notification: the icon's id, 0, goes in wParam and the mouse
        // message in lParam. The right button is left to RightClickTray, because its menu blocks
        // until closed.
        SendMessageW(FormHandle(), WindowMessage::TrayCallback, 0, mouse);
    }

    // Windows of other tests shown on the same display put the cursor where the
    // display's pointer is: a menu opened while the cursor moved is tried again.
    TrayMenuSeen RightClickTray() override
    {
        TrayMenuSeen seen;
        for (int attempt = 0; attempt < 10; ++attempt) {
            SetCursorPos(200, 150);
            POINT before{}, opening{}, after{};
            GetCursorPos(&before);
            RECT menuAt{};
            // Reset for each attempt, so that a menu seen in an earlier one does not count for
            // this one.
            seen.opened = false;
            {
                ModalWatcher closer([&] {
                    HWND menu = VisibleThreadWindow(L"#32768");
                    if (!menu) return false;
                    // Read while the menu is open; together with the readings before and after, it
                    // shows whether the pointer moved during the attempt.
                    GetCursorPos(&opening);
                    seen.opened = true;
                    GetWindowRect(menu, &menuAt);
                    // The message sent below is held up by the open menu and returns only once
                    // this has closed it.
                    EndMenu();
                    return true;
                });
                SendMessageW(FormHandle(), WindowMessage::TrayCallback, 0, WM_RBUTTONDOWN);
                Pump();
            }
            GetCursorPos(&after);
            seen.atCursor = menuAt.left == before.x && menuAt.top == before.y;
            seen.where = "menu at " + std::to_string(menuAt.left) + "," + std::to_string(menuAt.top) + ", cursor at " +
                         std::to_string(before.x) + "," + std::to_string(before.y);
            const bool still =
                opening.x == before.x && opening.y == before.y && after.x == before.x && after.y == before.y;
            // A menu that never opened is not tried again, since a moving pointer would not
            // explain that. If the pointer moves in all ten attempts, the last one's result
            // stands.
            if (!seen.opened || still) break;
        }
        return seen;
    }

    bool MenuOpen() override { return VisibleThreadWindow(L"#32768") != nullptr; }
    // Reads the menu itself without opening it. An item with neither known id is listed under its
    // number, so an unexpected entry still shows in a comparison.
    std::vector<std::pair<std::string, std::string>> MenuEntries() override
    {
        HMENU pm1 = window_.pm1().pm1();
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < GetMenuItemCount(pm1); ++i) {
            const UINT id = GetMenuItemID(pm1, i);
            wchar_t text[64] = {};
            GetMenuStringW(pm1, id, text, 64, MF_BYCOMMAND);
            entries.emplace_back(id == TrayMenu::Show1 ? "Show1"
                                 : id == TrayMenu::N1  ? "N1"
                                                       : std::to_string(id),
                                 Narrow(text));
        }
        return entries;
    }

    void Choose(const std::string& entry) override
    {
        const UINT id = entry == "Show1" ? TrayMenu::Show1 : entry == "N1" ? TrayMenu::N1 : 0;
        // A high word of 0 and a null lParam mark the command as coming from a menu. A name other
        // than the two known ones sends id 0.
        SendMessageW(FormHandle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }

    Win32WindowParts Parts() { return {window_, tray_, formWindow_}; }
    HWND FormHandle() const { return window_.Handle(); }
    HWND GridHandle() const { return window_.DBGrid1().Handle(); }
    TForm1& Form() override { return form_; }
    ResultsView& View() override { return window_; }
    void Settle() override { Pump(); }
    Place CentredPart() override { return Frame(); }
    std::optional<std::vector<int>> IndicatedRows() override { return std::nullopt; }  // the list view has none

private:
    struct Column {
        std::wstring title;
        int width;
        int format;
    };

    Column ColumnAt(int i) const
    {
        wchar_t text[128] = {};
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.pszText = text;
        c.cchTextMax = 128;
        SendMessageW(GridHandle(), LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
        // Only the alignment bits are kept, so that callers can compare format directly with
        // LVCFMT_CENTER.
        return {text, c.cx, c.fmt & LVCFMT_JUSTIFYMASK};
    }

    HWND Header() const { return reinterpret_cast<HWND>(SendMessageW(GridHandle(), LVM_GETHEADER, 0, 0)); }

    RECT CellRect(int row, int column) const
    {
        RECT cell{};
        // LVM_GETSUBITEMRECT reads its question from the rectangle it fills: top holds the column
        // and left the part wanted. Both are overwritten by the answer.
        cell.top = column;
        cell.left = LVIR_BOUNDS;
        SendMessageW(GridHandle(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
        // The first column's bounds are the whole row's.
        if (column == 0) cell.right = cell.left + ColumnAt(0).width;
        return cell;
    }

    RECT PlaceInForm(HWND child) const
    {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, FormHandle(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // Sends one key press and release to the grid. Key messages carry no Ctrl or Shift state, so
    // both are set in this thread's keyboard state, where GetKeyState finds them; 0x80 is the bit
    // for a key held down.
    void KeyDown(UINT key, bool ctrl, bool shift)
    {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        SendMessageW(GridHandle(), WM_KEYDOWN, key, 1);
        // The two top bits say that the key was down and is being released; the low 1 is the
        // repeat count.
        SendMessageW(GridHandle(), WM_KEYUP, key, 0xC0000001);
        // Both keys are let go again, or the next key sent would still seem to be pressed with
        // them.
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    }

    Capture grid_, header_;  // as drawn at the last Redraw
    // The order of these members matters: tray_ needs window_'s handle, form_ takes window_ and
    // tray_, and formWindow_ takes form_ and window_. They are destroyed in reverse.
    Win32ResultsWindow window_;
    Win32TrayIcon tray_{window_.Handle()};
    TForm1 form_;
    FormWindow formWindow_{form_, window_};
};

}  // namespace

std::unique_ptr<WindowDriver> MakeWindowDriver(ResultsDataset& dataset, AppControl& app, Log& log)
{
    return std::make_unique<Win32WindowDriver>(dataset, app, log);
}

// The cast is not checked at run time, so driver must be one that MakeWindowDriver above has made.
Win32WindowParts PartsOf(WindowDriver& driver) { return static_cast<Win32WindowDriver&>(driver).Parts(); }

}  // namespace driftsort::test
