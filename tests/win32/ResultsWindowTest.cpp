// The Win32 results window, its grid and navigator, as real windows under
// the real message handling, on a real measurement database.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "WindowFixture.h"
#include "ui/GridColumns.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

class ResultsWindowTest : public WindowFixture {
protected:
    // GetWindowRect answers in screen coordinates. Mapping from the null window to the form turns
    // them into the form's client coordinates, so the result does not depend on where the window
    // stands.
    RECT PlaceInForm(HWND child) const
    {
        RECT r{};
        GetWindowRect(child, &r);
        // A RECT is two POINTs laid end to end, hence the count of 2; with 1 only the top left
        // corner would be converted.
        MapWindowPoints(nullptr, Form(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    struct Column {
        std::string title;
        int width;
        int format;
    };
    Column ColumnAt(int i) const
    {
        wchar_t text[128] = {};
        LVCOLUMNW c{};
        // The mask names the fields the list view is to fill in; a field left out of it would keep
        // its zero.
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.pszText = text;
        c.cchTextMax = 128;
        SendMessageW(Grid(), LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
        // The format word can carry image and other flags beside the alignment, so they are masked
        // off and the rest compares directly with LVCFMT_CENTER.
        return {Narrow(text), c.cx, c.fmt & LVCFMT_JUSTIFYMASK};
    }
    int ColumnCount() const
    {
        // A list view has no message for its number of columns; its header control has one item
        // for each.
        HWND header = reinterpret_cast<HWND>(SendMessageW(Grid(), LVM_GETHEADER, 0, 0));
        return static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    }
    int ItemCount() const { return static_cast<int>(SendMessageW(Grid(), LVM_GETITEMCOUNT, 0, 0)); }

    // The custom-draw answer for a row, as the list view asks before it
    // draws the row.
    struct Drawn {
        LRESULT result;
        COLORREF text;
    };
    // A subitem's stage when one is named.
    Drawn AskDraw(int row, bool selected, int subItem = -1) const
    {
        NMLVCUSTOMDRAW draw{};
        draw.nmcd.hdr.hwndFrom = Grid();
        draw.nmcd.hdr.idFrom = Win32ResultsWindow::GridId;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = subItem < 0 ? CDDS_ITEMPREPAINT : CDDS_ITEMPREPAINT | CDDS_SUBITEM;
        draw.iSubItem = subItem < 0 ? 0 : subItem;
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
        draw.nmcd.uItemState = selected ? CDIS_SELECTED : 0;
        draw.clrText = RGB(1, 2, 3);
        const LRESULT result =
            SendMessageW(Form(), WM_NOTIFY, Win32ResultsWindow::GridId, reinterpret_cast<LPARAM>(&draw));
        return {result, draw.clrText};
    }

    // Pixels of a cell as drawn on the screen that are (close to) pure red.
    int RedPixels(int row, int column) const
    {
        RECT cell{};
        // LVM_GETSUBITEMRECT takes its question in the rectangle it fills: the column in top, the
        // wanted part in left. Both are overwritten by the answer.
        cell.top = column;
        cell.left = LVIR_BOUNDS;
        SendMessageW(Grid(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
        // The first column's bounds are the whole row's.
        if (column == 0) cell.right = cell.left + ColumnAt(0).width;
        HDC dc = GetDC(Grid());
        int red = 0;
        // One pixel is left out on each side to keep the grid lines and the neighbouring cells out
        // of the count.
        for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
            for (int x = cell.left + 1; x < cell.right - 1; ++x) {
                // For a point outside the visible area GetPixel returns CLR_INVALID, all bits set.
                // That reads as white, so a covered or scrolled-away cell counts no red at all.
                const COLORREF c = GetPixel(dc, x, y);
                // Smoothed glyph edges are blends of red and the background, so near-red counts
                // too: (220, 60, 60) does, (255, 128, 128) does not. The comparison adds 1 or 0.
                red += GetRValue(c) >= 200 && GetGValue(c) <= 70 && GetBValue(c) <= 70;
            }
        ReleaseDC(Grid(), dc);
        return red;
    }

    // Where the drawn text of a rectangle of the window lies, as its margins
    // to the left and right edges: pixels unlike the rectangle's own
    // background, a few pixels in from its edges.
    struct Margins {
        int left = -1, right = -1;
        bool Centred() const { return left >= 0 && std::abs(left - right) <= 3; }
    };
    static Margins InkMargins(HWND w, RECT r)
    {
        HDC dc = GetDC(w);
        const int inset = 3;
        const COLORREF background = GetPixel(dc, r.left + inset, r.top + inset);
        int first = -1, last = -1;
        for (int x = r.left + inset; x < r.right - inset; ++x)
            for (int y = r.top + inset; y < r.bottom - inset; ++y)
                if (GetPixel(dc, x, y) != background) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        ReleaseDC(w, dc);
        if (first < 0) return {};
        return {first - r.left, r.right - 1 - last};
    }
    RECT CellRect(int row, int column) const
    {
        RECT cell{};
        cell.top = column;
        cell.left = LVIR_BOUNDS;
        SendMessageW(Grid(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
        if (column == 0) cell.right = cell.left + ColumnAt(0).width;
        return cell;
    }
    HWND Header() const { return reinterpret_cast<HWND>(SendMessageW(Grid(), LVM_GETHEADER, 0, 0)); }
    RECT TitleRect(int column) const
    {
        RECT r{};
        SendMessageW(Header(), HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r));
        return r;
    }

    // Presses and releases a key in the grid with the given modifiers. A sent WM_KEYDOWN carries
    // no modifiers, so they are put into the thread's keyboard state, where GetKeyState looks,
    // before the message goes out.
    void KeyDown(UINT key, bool ctrl, bool shift)
    {
        BYTE keys[256] = {};
        // Starts from the present state, so that keys other than Ctrl and Shift keep theirs. The
        // value 0x80 is the high bit, which marks a key as down.
        GetKeyboardState(keys);
        keys[VK_CONTROL] = ctrl ? 0x80 : 0;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        SendMessageW(Grid(), WM_KEYDOWN, key, 1);
        SendMessageW(Grid(), WM_KEYUP, key, 0xC0000001);
        // Both modifiers are let go again; otherwise the next key or click in this thread would
        // still count as one with Ctrl held.
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    }
};

}  // namespace

TEST_F(ResultsWindowTest, WindowOfClassTForm1IsFixedOnTopWithoutTaskBarButtonAndHidden)
{
    char className[64] = {};
    GetClassNameA(Form(), className, 64);
    EXPECT_STREQ(className, "TForm1");
    // Found by class the way other programs look for it, among whatever
    // other TForm1 windows run beside this test.
    ASSERT_NE(FindWindowA("TForm1", nullptr), nullptr);
    bool found = false;
    // FindWindowA returns just one match, which may belong to another process, so the walk goes on
    // from each match to the next until it meets this form or runs out.
    for (HWND w = FindWindowExA(nullptr, nullptr, "TForm1", nullptr); w && !found;
         w = FindWindowExA(nullptr, w, "TForm1", nullptr))
        found = w == Form();
    EXPECT_TRUE(found);

    EXPECT_EQ(TextOf(Form()), Widen("试验报告"));
    EXPECT_EQ(window.Caption(), "试验报告");
    char ansi[64] = {};
    GetWindowTextA(Form(), ansi, 64);
    EXPECT_EQ(std::string(ansi), AnsiOf(Widen("试验报告")));  // what FindWindowA callers read

    EXPECT_FALSE(IsWindowVisible(Form()));  // created hidden
    // Both style words are kept because the expected outer size is worked out from them further
    // down.
    const LONG style = GetWindowLongW(Form(), GWL_STYLE);
    const LONG exStyle = GetWindowLongW(Form(), GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);  // no task-bar button
    EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX));  // fixed

    window.ShowWindow();
    Pump();
    RECT client{}, outer{};
    GetClientRect(Form(), &client);
    GetWindowRect(Form(), &outer);
    EXPECT_EQ(client.right - client.left, 615);
    EXPECT_EQ(client.bottom - client.top, 749);
    RECT expected{0, 0, 615, 749};
    // Grows the wanted client area by the frame these styles give, so the check holds for whatever
    // border and caption sizes the desktop uses. The corner moves to negative coordinates, which
    // is why widths and heights are compared, not positions.
    AdjustWindowRectEx(&expected, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(exStyle));
    EXPECT_EQ(outer.right - outer.left, expected.right - expected.left);
    EXPECT_EQ(outer.bottom - outer.top, expected.bottom - expected.top);
    EXPECT_TRUE(GetWindowLongW(Form(), GWL_EXSTYLE) & WS_EX_TOPMOST);  // still, once shown

    // The grid and the navigator in their places.
    GetClassNameA(Grid(), className, 64);
    EXPECT_STREQ(className, "SysListView32");
    EXPECT_EQ(GetParent(Grid()), Form());
    // The parts fit together: the grid ends at 8 + 721 = 729, the navigator starts at 731, and 731
    // + 18 = 749 is the bottom of the client area.
    const RECT grid = PlaceInForm(Grid());
    EXPECT_EQ(grid.left, 8);
    EXPECT_EQ(grid.top, 8);
    EXPECT_EQ(grid.right - grid.left, 601);
    EXPECT_EQ(grid.bottom - grid.top, 721);
    const LONG gridStyle = GetWindowLongW(Grid(), GWL_STYLE);
    EXPECT_EQ(gridStyle & LVS_TYPEMASK, LVS_REPORT);
    // An owner-data list keeps no text of its own and asks its parent for each cell, so the rows
    // stay in the dataset alone.
    EXPECT_TRUE(gridStyle & LVS_OWNERDATA);
    EXPECT_TRUE(gridStyle & LVS_SINGLESEL);
    EXPECT_FALSE(gridStyle & LVS_EDITLABELS);  // no cell editing
    const auto extended = SendMessageW(Grid(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(extended & LVS_EX_GRIDLINES);

    HWND nav = window.DBNavigator1().Handle();
    EXPECT_EQ(TextOf(nav), L"DBNavigator1");
    const RECT bar = PlaceInForm(nav);
    EXPECT_EQ(bar.left, 8);
    EXPECT_EQ(bar.top, 731);
    EXPECT_EQ(bar.right - bar.left, 600);
    EXPECT_EQ(bar.bottom - bar.top, 18);
    const wchar_t* names[] = {L"First", L"Prior", L"Next", L"Last"};
    for (int i = 0; i < 4; ++i) {
        HWND button = window.DBNavigator1().ButtonAt(static_cast<NavigatorBar::Button>(i));
        EXPECT_EQ(TextOf(button), names[i]);
        RECT r{};
        GetWindowRect(button, &r);
        MapWindowPoints(nullptr, nav, reinterpret_cast<POINT*>(&r), 2);
        // The buttons start at 0, 150, 300 and 450 and together fill the bar's 600 pixels without
        // a gap.
        EXPECT_EQ(r.left, 150 * i) << i;
        EXPECT_EQ(r.right - r.left, 150) << i;
        EXPECT_EQ(r.bottom - r.top, 18) << i;
    }
}

TEST_F(ResultsWindowTest, CentredTheFirstTimeThenWhereItWasLeft)
{
    // The work area leaves out the task bar, and its corner need not be at 0, 0; hence area.left
    // and area.top in each sum.
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    window.ShowWindow();
    Pump();
    ASSERT_TRUE(IsWindowVisible(Form()));
    RECT r{};
    GetWindowRect(Form(), &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    // The maximum matters on a small screen: with a work area 700 high and a window 780 high,
    // centring gives -40, and the caption would be out of reach above the top edge.
    EXPECT_EQ(r.left, std::max(area.left, area.left + (area.right - area.left - width) / 2));
    EXPECT_EQ(r.top, std::max(area.top, area.top + (area.bottom - area.top - height) / 2));

    // An off-centre place, so that centring again on the second show would be noticed. The zeros
    // for the size are ignored because of SWP_NOSIZE.
    SetWindowPos(Form(), nullptr, area.left + 13, area.top + 17, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    window.HideWindow();
    Pump();
    EXPECT_FALSE(IsWindowVisible(Form()));
    window.ShowWindow();
    Pump();
    GetWindowRect(Form(), &r);
    EXPECT_EQ(r.left, area.left + 13);
    EXPECT_EQ(r.top, area.top + 17);
}

TEST_F(ResultsWindowTest, ColumnsKeepWidthsWhileTheTitlesFollowTheParameters)
{
    const char* initial[] = {"元器件",          "常温(mv)",        "低温(mv)", "高温(mv)",
                             "低温差值(0.8mv)", "高温差值(0.8mv)", "检验"};
    const int standard = ListViewGrid::DefaultColumnWidth;
    const int widths[] = {47, standard, standard, standard, 120, 120, 80};
    ASSERT_EQ(ColumnCount(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const Column c = ColumnAt(i);
        EXPECT_EQ(c.title, initial[i]);
        EXPECT_EQ(c.width, widths[i]);
        EXPECT_EQ(c.format, LVCFMT_CENTER);
    }

    struct Case {
        WorkingParameters p;
        const char* titles[5];
    };
    // The first three parameters title columns 1 to 3 and the last titles both drift columns; the
    // fourth appears in no title. Numbers are written without needless decimals: 8 gives 8mv,
    // while 125.5 and 0.05 keep theirs.
    const Case cases[] = {
        {{25, -45, 85, 768, 11.2}, {"25℃(mv)", "-45℃(mv)", "85℃(mv)", "低温差值(11.2mv)", "高温差值(11.2mv)"}},
        {{20, -40, 125.5, 500, 8}, {"20℃(mv)", "-40℃(mv)", "125.5℃(mv)", "低温差值(8mv)", "高温差值(8mv)"}},
        {{0, 0, 0, 0, 0.05}, {"0℃(mv)", "0℃(mv)", "0℃(mv)", "低温差值(0.05mv)", "高温差值(0.05mv)"}},
    };
    // A width the user dragged stays; only the titles change.
    SendMessageW(Grid(), LVM_SETCOLUMNWIDTH, 2, 90);
    // The cases run one after another on the same window, so the dragged width of 90 has to
    // survive three changes of titles.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titles[3]);
        form.RetitleGrid(c.p);
        EXPECT_EQ(ColumnAt(0).title, "元器件");
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(ColumnAt(i).title, c.titles[i - 1]) << i;
        EXPECT_EQ(ColumnAt(6).title, "检验");
        const int now[] = {47, standard, 90, standard, 120, 120, 80};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(ColumnAt(i).width, now[i]) << i;
    }
    // The program's own width change does apply, in both directions: down to 60 and back to 120.
    window.SetColumnWidth(4, 60);
    EXPECT_EQ(ColumnAt(4).width, 60);
    window.SetColumnWidth(4, 120);
    EXPECT_EQ(ColumnAt(4).width, 120);
}

// Every title and every cell is centred, before and after the titles follow
// new parameters: as the columns say, and as they are drawn.
TEST_F(ResultsWindowTest, TitlesAndCellsAreCentredAlsoAfterRetitling)
{
    Store({{1, "1", "2", "3"}, {2, "5", "5", "5"}, {3, "-7", "NULL", "8"}});
    ds.Open();
    window.ShowWindow();
    for (const bool retitled : {false, true}) {
        SCOPED_TRACE(retitled ? "retitled" : "as made");
        if (retitled) form.RetitleGrid({20, -40, 125, 768, 8});
        RedrawWindow(Form(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
        Pump();
        for (int column = 0; column < 7; ++column) {
            SCOPED_TRACE("column " + std::to_string(column) + " " + ColumnAt(column).title);
            EXPECT_EQ(ColumnAt(column).format, LVCFMT_CENTER);
            HDITEMW item{};
            item.mask = HDI_FORMAT;
            SendMessageW(Header(), HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
            EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_CENTER);
            const Margins title = InkMargins(Header(), TitleRect(column));
            EXPECT_TRUE(title.Centred()) << "title margins " << title.left << ", " << title.right;
            // Rows below the selected first one, whose background is the grid's own.
            for (int row = 1; row < 3; ++row) {
                if (CellText(row, column).empty()) continue;
                const Margins cell = InkMargins(Grid(), CellRect(row, column));
                EXPECT_TRUE(cell.Centred()) << "row " << row + 1 << " \"" << CellText(row, column) << "\" margins "
                                            << cell.left << ", " << cell.right;
            }
        }
    }
}

TEST_F(ResultsWindowTest, GridShowsTheDatasetRowsAndEachColumnItsField)
{
    EXPECT_EQ(ItemCount(), 0);  // closed: empty
    Store({{1, "100", "110", "95"}, {2, "-3.25", "NULL", "6.75"}});
    ds.Open();
    EXPECT_EQ(ItemCount(), ds.RecordCount());
    EXPECT_EQ(ItemCount(), Components);
    // The drifts are differences from the first reading: 110 - 100 = 10.0 and 95 - 100 = -5.0. In
    // the second row the missing reading empties its own drift, while the other is still worked
    // out: 6.75 - (-3.25) = 10.0.
    const char* first[] = {"1", "100", "110", "95", "10.0", "-5.0", "合格"};
    const char* second[] = {"2", "-3.25", "", "6.75", "", "10.0", ""};  // no verdict without all three
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CellText(0, i), first[i]);
        EXPECT_EQ(CellText(1, i), second[i]);
    }
    EXPECT_EQ(CellText(Components - 1, 0), std::to_string(Components));

    // Rows the dataset no longer has are gone from the grid.
    ASSERT_TRUE(ds.Locate("h", 2));
    // Component 2 was in row 1; once it is deleted the later rows move up by one, so row 1 shows
    // component 3.
    ds.DeleteCurrent();
    EXPECT_EQ(ItemCount(), Components - 1);
    EXPECT_EQ(CellText(1, 0), "3");
    ds.Close();
    EXPECT_EQ(ItemCount(), 0);
}

TEST_F(ResultsWindowTest, EveryCellOfAFailingRowAndOnlyOfOneIsPureRed)
{
    Store({
        {1, "100", "110", "95"},         // passes
        {2, "100", "111.24", "100"},     // drift 11.2 after rounding: passes
        {3, "100", "120", "100"},        // low-temperature drift 20
        {4, "8000", "8000", "8000"},     // implausible, no drift
        {5, "100", "NULL", "100"},       // incomplete: no verdict
        {6, "-8000", "-8000", "-8000"},  // implausible
        {7, "100", "100", "88.7"},       // high-temperature drift -11.3
        {8, "7999.9", "7999.9", "-7999.9"},
    });
    ds.Open();
    const char* verdicts[] = {"合格", "合格", "不合格", "不合格", "", "不合格", "不合格", "不合格", ""};
    for (int row = 0; row < 9; ++row) {
        SCOPED_TRACE(row + 1);
        ASSERT_EQ(CellText(row, 6), verdicts[row]);
        const bool failing = std::string(verdicts[row]) == "不合格";
        for (bool selected : {false, true})
            for (int subItem : {-1, 1, 6}) {
                SCOPED_TRACE(subItem < 0 ? std::string("the row") : "cell " + std::to_string(subItem));
                const Drawn d = AskDraw(row, selected, subItem);
                EXPECT_EQ((d.result & CDRF_NEWFONT) != 0, failing);
                EXPECT_EQ(d.text, failing ? RGB(255, 0, 0) : RGB(1, 2, 3));  // else the grid's own colour stays
                // The row asks for its cells: the first column's are drawn centred by the grid itself.
                if (subItem < 0) {
                    EXPECT_NE(d.result & CDRF_NOTIFYSUBITEMDRAW, 0);
                }
            }
        EXPECT_EQ(AskDraw(row, false, 0).result, CDRF_SKIPDEFAULT);
    }

    // As drawn on the screen, with the selected row once on a failing and
    // once on a passing component: the selection does not take the red away.
    window.ShowWindow();
    for (int selected : {2, 0}) {
        SCOPED_TRACE("selected row " + std::to_string(selected + 1));
        ds.MoveTo(selected);
        Pump();
        ASSERT_EQ(SelectedRow(), selected);
        RedrawWindow(Grid(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        for (int row = 0; row < 9; ++row) {
            const bool failing = std::string(verdicts[row]) == "不合格";
            for (int column = 0; column < 7; ++column) {
                const int red = RedPixels(row, column);
                if (failing)
                    EXPECT_GT(red, 0) << "row " << row + 1 << " column " << column;
                else
                    EXPECT_EQ(red, 0) << "row " << row + 1 << " column " << column;
            }
        }
    }
}

TEST_F(ResultsWindowTest, NavigatorMovesTheCursorAndTheGridFollowsIt)
{
    ds.Open();
    window.ShowWindow();
    auto& nav = window.DBNavigator1();
    const int last = ds.RecordCount() - 1;
    ASSERT_EQ(last, Components - 1);
    // Checks that dataset cursor, selection, focus and buttons agree on one row. On row 0 First
    // and Prior are disabled, on row 39 Next and Last, and in between all four are enabled.
    auto expectAt = [&](int row) {
        Pump();
        EXPECT_EQ(ds.RecNo(), row);
        EXPECT_EQ(SelectedRow(), row);
        EXPECT_EQ(SendMessageW(Grid(), LVM_GETSELECTEDCOUNT, 0, 0), 1);
        EXPECT_EQ(SendMessageW(Grid(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), row);
        const bool up = row > 0, down = row < last;
        EXPECT_EQ(IsWindowEnabled(nav.ButtonAt(NavigatorBar::First)) != FALSE, up);
        EXPECT_EQ(IsWindowEnabled(nav.ButtonAt(NavigatorBar::Prior)) != FALSE, up);
        EXPECT_EQ(IsWindowEnabled(nav.ButtonAt(NavigatorBar::Next)) != FALSE, down);
        EXPECT_EQ(IsWindowEnabled(nav.ButtonAt(NavigatorBar::Last)) != FALSE, down);
    };
    expectAt(0);

    struct Step {
        NavigatorBar::Button button;
        int row;
    };
    // The path is 0, 1, 2, 39, 38, 0, so each button is used at least once and both ends are
    // reached.
    for (const Step& s : {Step{NavigatorBar::Next, 1}, Step{NavigatorBar::Next, 2}, Step{NavigatorBar::Last, last},
                          Step{NavigatorBar::Prior, last - 1}, Step{NavigatorBar::First, 0}}) {
        SCOPED_TRACE(Narrow(TextOf(nav.ButtonAt(s.button))));
        SendMessageW(nav.ButtonAt(s.button), BM_CLICK, 0, 0);
        expectAt(s.row);
    }

    // The cursor moved by others (a batch, a locate): the grid follows, and
    // shows the row.
    ASSERT_TRUE(ds.Locate("h", 38));
    // Rows count from 0 and components from 1, so component 38 is in row 37.
    expectAt(37);
    const int top = static_cast<int>(SendMessageW(Grid(), LVM_GETTOPINDEX, 0, 0));
    const int page = static_cast<int>(SendMessageW(Grid(), LVM_GETCOUNTPERPAGE, 0, 0));
    EXPECT_LE(top, 37);
    // The page count covers only rows that fit entirely, so the 1 admits a partly visible last
    // row: with top 7 and 30 to a page, rows 7 to 36 fit and row 37 still passes.
    EXPECT_LT(37, top + page + 1);
    ds.Reopen();  // a reopen puts it on the first row
    expectAt(0);

    // A click on a row moves the cursor there.
    RECT cell{};
    cell.top = 3;
    cell.left = LVIR_BOUNDS;
    SendMessageW(Grid(), LVM_GETSUBITEMRECT, 5, reinterpret_cast<LPARAM>(&cell));
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    // Has to be queued before the button press is sent: the list view looks for the release inside
    // its handling of WM_LBUTTONDOWN, and the send does not return until that is over.
    PostMessageW(Grid(), WM_LBUTTONUP, 0, at);  // ends the list view's wait for a drag
    SendMessageW(Grid(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    expectAt(5);

    // A closed dataset: an empty grid and nothing to move.
    ds.Close();
    Pump();
    EXPECT_EQ(ItemCount(), 0);
    for (auto b : {NavigatorBar::First, NavigatorBar::Prior, NavigatorBar::Next, NavigatorBar::Last})
        EXPECT_FALSE(IsWindowEnabled(nav.ButtonAt(b)));
    SendMessageW(nav.ButtonAt(NavigatorBar::Next), BM_CLICK, 0, 0);  // and a click does nothing
    EXPECT_FALSE(ds.IsOpen());
}

TEST_F(ResultsWindowTest, CtrlDeleteAsksAndDeletesTheCurrentRowOnlyOnOk)
{
    Store({{3, "100", "120", "100"}, {4, "100", "100", "100"}});
    ds.Open();
    window.ShowWindow();
    struct Case {
        const char* name;
        bool ctrl;
        bool shift;
        int answer;
        bool asks;
        bool deletes;
    };
    const Case cases[] = {
        {"Delete alone", false, false, IDOK, false, false},
        {"Shift+Delete", false, true, IDOK, false, false},
        {"Ctrl+Delete, Cancel", true, false, IDCANCEL, true, false},
        {"Ctrl+Delete, OK", true, false, IDOK, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds.Reopen();
        ds.MoveTo(RowOf(3));
        Pump();
        const int before = ds.RecordCount();
        bool shown = false, bothButtons = false;
        std::wstring title, text;
        {
            // Answers the box as a user would, and keeps what it showed.
            ModalWatcher answerer([&] {
                HWND box = VisibleThreadWindow(L"#32770");
                if (!box) return false;
                shown = true;
                title = TextOf(box);
                EnumChildWindows(
                    box,
                    [](HWND w, LPARAM p) -> BOOL {
                        wchar_t name[32] = {};
                        GetClassNameW(w, name, 32);
                        const std::wstring t = TextOf(w);
                        if (lstrcmpiW(name, L"Static") == 0 && !t.empty()) *reinterpret_cast<std::wstring*>(p) = t;
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&text));
                bothButtons = GetDlgItem(box, IDOK) && GetDlgItem(box, IDCANCEL);
                SendMessageW(GetDlgItem(box, c.answer), BM_CLICK, 0, 0);
                return true;
            });
            KeyDown(VK_DELETE, c.ctrl, c.shift);
            Pump();
        }
        EXPECT_EQ(shown, c.asks);
        if (c.asks) {
            EXPECT_EQ(text, L"Delete record?");
            EXPECT_EQ(title, L"Confirm");
            EXPECT_TRUE(bothButtons);
        }
        EXPECT_EQ(RowsInFile(3), c.deletes ? 0 : 1);
        EXPECT_EQ(RowsInFile(4), 1);
        EXPECT_EQ(ds.RecordCount(), before - (c.deletes ? 1 : 0));
        EXPECT_EQ(ItemCount(), ds.RecordCount());
        // The cursor stays on the same place, now the next component, and
        // the colours follow the rows that are left.
        EXPECT_EQ(ds.FieldText("h"), c.deletes ? "4" : "3");
        EXPECT_EQ(SelectedRow(), ds.RecNo());
        EXPECT_EQ((AskDraw(ds.RecNo(), false).result & CDRF_NEWFONT) != 0, !c.deletes);
    }
    EXPECT_EQ(RowsInFile(3), 0);
    EXPECT_EQ(control.terminations, 0);
}
