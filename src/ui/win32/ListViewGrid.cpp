/*
 * Shows the results dataset in a Win32 list view that stores no cells of its own: it is told only
 * how many rows there are and asks for each text when it draws. The parent window has to pass its
 * notifications to Notify, which answers with text and colours read from the dataset at that
 * moment. The current row travels both ways: FollowCursor selects the dataset's row, and a row the
 * user selects moves the dataset. The flag following_ keeps the first from setting off the second.
 * After the rows change, Refresh has to run, since the row count is the one thing the list view
 * keeps.
 */
#include "ui/win32/ListViewGrid.h"

#include "store/ResultsDataset.h"
#include "ui/GridColumns.h"
#include "ui/TForm1.h"
#include "ui/win32/WideText.h"

namespace driftsort {

namespace {

// A COLORREF holds red in its lowest byte, the reverse of 0xRRGGBB: 0xFF0000 comes out as
// 0x0000FF.
COLORREF FromRgb(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

ListViewGrid::ListViewGrid(ResultsDataset& dataset, HWND parent, int id, RECT place) : dataset_(dataset)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    // Registers the list view's window class, without which the creation below fails.
    InitCommonControlsEx(&controls);
    // No LVS_EDITLABELS: cells cannot be edited.
    view_ = CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"DBGrid1",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS, place.left,
        place.top, place.right - place.left, place.bottom - place.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    // These styles belong to the list view itself and cannot be passed to CreateWindowExW, so they
    // are set once the window exists.
    ListView_SetExtendedListViewStyle(view_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);

    // The first column of a list view is always left-aligned: a column put in
    // front and taken away again leaves the real first one centred.
    LVCOLUMNW placeholder{};
    placeholder.mask = LVCF_WIDTH;
    ListView_InsertColumn(view_, 0, &placeholder);
    for (int i = 0; i < static_cast<int>(GridColumns.size()); ++i) {
        const std::wstring title = Widen(GridColumns[i].initialTitle);
        LVCOLUMNW c{};
        c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        c.fmt = LVCFMT_CENTER;
        c.cx = GridColumns[i].width > 0 ? GridColumns[i].width : DefaultColumnWidth;
        c.pszText = const_cast<wchar_t*>(title.c_str());
        c.iSubItem = i;
        // Inserted one place to the right because of the placeholder: once that is deleted, column
        // i stands at index i, the number the setters and CellText use.
        ListView_InsertColumn(view_, i + 1, &c);
    }
    ListView_DeleteColumn(view_, 0);
    Refresh();
}

ListViewGrid::~ListViewGrid()
{
    // A parent takes its child windows with it when it is destroyed, so the list view may already
    // be gone here.
    if (IsWindow(view_)) DestroyWindow(view_);
}

void ListViewGrid::SetColumnTitle(int column, const std::string& title)
{
    if (column < 0 || column >= static_cast<int>(GridColumns.size())) return;
    std::wstring text = Widen(title);
    LVCOLUMNW c{};
    // The format goes with the text: a text alone leaves the title left-aligned.
    c.mask = LVCF_TEXT | LVCF_FMT;
    c.fmt = LVCFMT_CENTER;
    c.pszText = text.data();
    ListView_SetColumn(view_, column, &c);
}

void ListViewGrid::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= static_cast<int>(GridColumns.size())) return;
    ListView_SetColumnWidth(view_, column, width);
}

void ListViewGrid::Refresh()
{
    const int rows = dataset_.IsOpen() ? dataset_.RecordCount() : 0;
    // The rows are new: nothing of the old ones stays selected or drawn.
    ListView_SetItemCountEx(view_, rows, 0);
    ListView_SetItemState(view_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    InvalidateRect(view_, nullptr, TRUE);
    FollowCursor();
}

void ListViewGrid::FollowCursor()
{
    const int row = dataset_.IsOpen() ? dataset_.RecNo() : -1;
    // Checked against the list view's own count, which may differ from the dataset's until Refresh
    // has run.
    if (row < 0 || row >= ListView_GetItemCount(view_)) return;
    // Selecting a row sends LVN_ITEMCHANGED before the call returns; the flag tells Notify that
    // this is no choice of the user's.
    following_ = true;
    const UINT state = LVIS_SELECTED | LVIS_FOCUSED;
    ListView_SetItemState(view_, row, state, state);
    ListView_EnsureVisible(view_, row, FALSE);
    following_ = false;
}

void ListViewGrid::CellText(int row, int column, wchar_t* buffer, int size) const
{
    if (size <= 0) return;
    // Emptied first, so that each early return below leaves a blank cell and not old text.
    buffer[0] = L'\0';
    if (!dataset_.IsOpen() || row < 0 || row >= dataset_.RecordCount()) return;
    if (column < 0 || column >= static_cast<int>(GridColumns.size())) return;
    const int field = dataset_.FieldIndex(GridColumns[column].field);
    if (field < 0) return;
    const std::wstring text = Widen(ValueText(dataset_.ValueAt(row, field)));
    // Copies at most size - 1 characters and ends the text itself: a buffer of 64 takes 63.
    lstrcpynW(buffer, text.c_str(), size);
}

// Leaves colour untouched when it returns false, so callers must look at the result first.
bool ListViewGrid::RowColour(int row, COLORREF& colour) const
{
    if (!dataset_.IsOpen() || row < 0 || row >= dataset_.RecordCount()) return false;
    // Guarded: a query without jy draws every row in the normal colour.
    const int jy = dataset_.FieldIndex("jy");
    if (jy < 0) return false;
    const auto rgb = TForm1::DBGrid1DrawColumnCell(ValueText(dataset_.ValueAt(row, jy)));
    if (!rgb) return false;
    colour = FromRgb(*rgb);
    return true;
}

LRESULT ListViewGrid::CustomDraw(NMLVCUSTOMDRAW& draw) const
{
    switch (draw.nmcd.dwDrawStage) {
    // Asks to be called for each row; without this answer the stages below would not come.
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    // Each cell is asked for: the first column's cells are drawn here, since
    // the list view draws them left-aligned whatever the column's format.
    case CDDS_ITEMPREPAINT: return RowColours(draw) | CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        if (draw.iSubItem == 0) {
            DrawFirstCell(draw);
            return CDRF_SKIPDEFAULT;
        }
        return RowColours(draw);
    default: return CDRF_DODEFAULT;
    }
}

LRESULT ListViewGrid::RowColours(NMLVCUSTOMDRAW& draw) const
{
    const int row = static_cast<int>(draw.nmcd.dwItemSpec);
    COLORREF colour = 0;
    // CDRF_DODEFAULT is zero, so CustomDraw can still add its request for the cells to it.
    if (!RowColour(row, colour)) return CDRF_DODEFAULT;
    draw.clrText = colour;
    // The selection would take its own text colour: the selected failing
    // row is drawn as selected here, and stays red.
    if (draw.nmcd.uItemState & CDIS_SELECTED) {
        draw.nmcd.uItemState &= ~CDIS_SELECTED;
        draw.clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
    }
    // Makes the list view take up the colours changed above.
    return CDRF_NEWFONT;
}

void ListViewGrid::DrawFirstCell(const NMLVCUSTOMDRAW& draw) const
{
    const int row = static_cast<int>(draw.nmcd.dwItemSpec);
    RECT cell{};
    cell.top = 0;
    cell.left = LVIR_BOUNDS;
    // The rectangle is input as well: top carries the subitem and left the kind of bounds, and
    // both are overwritten by the answer.
    if (!ListView_GetSubItemRect(view_, row, 0, LVIR_BOUNDS, &cell)) return;
    // The first column's bounds are the whole row's.
    cell.right = cell.left + ListView_GetColumnWidth(view_, 0);
    // As the list view draws the row's other cells: a selection without the
    // focus in the face colour, a failing row red on the highlight.
    const bool selected = ListView_GetItemState(view_, row, LVIS_SELECTED) & LVIS_SELECTED;
    const bool focused = GetFocus() == view_;
    COLORREF text = ListView_GetTextColor(view_);
    COLORREF background = ListView_GetTextBkColor(view_);
    // CLR_NONE and CLR_DEFAULT are markers, not colours a brush can be made of.
    if (background == CLR_NONE || background == CLR_DEFAULT) background = GetSysColor(COLOR_WINDOW);
    if (text == CLR_DEFAULT) text = GetSysColor(COLOR_WINDOWTEXT);
    COLORREF red = 0;
    if (RowColour(row, red)) {
        text = red;
        if (selected) background = GetSysColor(COLOR_HIGHLIGHT);
    } else if (selected) {
        text = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
        background = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_3DFACE);
    }
    HDC dc = draw.nmcd.hdc;
    HBRUSH brush = CreateSolidBrush(background);
    FillRect(dc, &cell, brush);
    DeleteObject(brush);
    wchar_t buffer[64];
    CellText(row, 0, buffer, 64);
    // The device context is the list view's: text colour, mode and font are put back at the end,
    // as it goes on to draw other cells with it.
    const COLORREF oldText = SetTextColor(dc, text);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(view_, WM_GETFONT, 0, 0)));
    RECT label = cell;
    InflateRect(&label, -2, 0);
    // DT_NOPREFIX draws an ampersand in the data as it is, instead of underlining the next
    // character.
    DrawTextW(dc, buffer, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
}

// Returns false for what it does not handle, leaving that to the caller; on true, result is what
// the window procedure should return.
bool ListViewGrid::Notify(NMHDR& header, LRESULT& result)
{
    if (header.hwndFrom != view_) return false;
    result = 0;
    switch (header.code) {
    case LVN_GETDISPINFOW: {
        auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
        if (info.item.mask & LVIF_TEXT)
            CellText(info.item.iItem, info.item.iSubItem, info.item.pszText, info.item.cchTextMax);
        return true;
    }
    case NM_CUSTOMDRAW: result = CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(header)); return true;
    case LVN_ITEMCHANGED: {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        // Only the step from unselected to selected counts; losing the selection or a mere focus
        // change does not move the dataset.
        const bool selected =
            (change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED);
        // An index of -1 stands for all rows at once and names none to move to.
        if (selected && !following_ && change.iItem >= 0 && dataset_.IsOpen() && change.iItem < dataset_.RecordCount())
            dataset_.MoveTo(change.iItem);
        return true;
    }
    case LVN_KEYDOWN: {
        const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(header);
        // GetKeyState is negative while the key is held down.
        if (key.wVKey == VK_DELETE && GetKeyState(VK_CONTROL) < 0 && onDeleteRequested) onDeleteRequested();
        return true;
    }
    default: return false;
    }
}

}  // namespace driftsort
