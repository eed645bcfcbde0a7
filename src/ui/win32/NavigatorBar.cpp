/*
 * Moves the dataset's cursor from four owner-drawn buttons on a bar window. The buttons are
 * children of the bar, so their clicks and draw requests arrive at Procedure, which finds the
 * object through the window's user data. A click goes through Click to NavigatorClick, and
 * UpdateButtons then enables or disables the buttons by the new state. Button values, array slots
 * and control identifiers keep one order, with the identifiers FirstButtonId higher.
 */
#include "ui/win32/NavigatorBar.h"

#include "store/ResultsDataset.h"
#include "ui/Navigator.h"

namespace driftsort {

namespace {

constexpr int FirstButtonId = 1;

void RegisterBarClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW c{};
    if (GetClassInfoExW(instance, NavigatorBar::ClassName, &c)) return;
    c.cbSize = sizeof c;
    c.lpfnWndProc = procedure;
    c.hInstance = instance;
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    c.lpszClassName = NavigatorBar::ClassName;
    RegisterClassExW(&c);
}

}  // namespace

NavigatorBar::NavigatorBar(ResultsDataset& dataset, HWND parent, int id, RECT place) : dataset_(dataset)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterBarClass(instance, &Procedure);
    bar_ = CreateWindowExW(0, ClassName, L"DBNavigator1", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, place.left,
                           place.top, place.right - place.left, place.bottom - place.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);

    const wchar_t* names[] = {L"First", L"Prior", L"Next", L"Last"};
    // A width of 600 gives 150 for each button; a remainder of up to 3 pixels stays empty at the
    // right.
    const int width = (place.right - place.left) / 4;
    const int height = place.bottom - place.top;
    for (int i = 0; i < 4; ++i)
        buttons_[i] =
            CreateWindowExW(0, L"BUTTON", names[i], WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, width * i, 0, width, height,
                            bar_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(FirstButtonId + i)), instance, nullptr);
    UpdateButtons();
}

NavigatorBar::~NavigatorBar()
{
    if (IsWindow(bar_)) {
        // DestroyWindow sends messages to Procedure; with the pointer cleared they get the default
        // handling and no longer reach this object.
        SetWindowLongPtrW(bar_, GWLP_USERDATA, 0);
        DestroyWindow(bar_);
    }
}

void NavigatorBar::Click(Button b)
{
    // The cast holds only while Button and NavigatorButton number their values alike.
    NavigatorClick(dataset_, NavigatorButton(b));
    UpdateButtons();
}

void NavigatorBar::UpdateButtons()
{
    const NavigatorState state = NavigatorButtons(dataset_);
    EnableWindow(buttons_[First], state.Enabled(NavigatorButton::First));
    EnableWindow(buttons_[Prior], state.Enabled(NavigatorButton::Prior));
    EnableWindow(buttons_[Next], state.Enabled(NavigatorButton::Next));
    EnableWindow(buttons_[Last], state.Enabled(NavigatorButton::Last));
}

// The classic navigator glyphs: a triangle, with a bar for First and Last.
void NavigatorBar::Draw(const DRAWITEMSTRUCT& item)
{
    RECT r = item.rcItem;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    DrawFrameControl(item.hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));

    const auto b = static_cast<Button>(item.CtlID - FirstButtonId);
    const bool left = b == First || b == Prior;
    const bool bar = b == First || b == Last;
    // Centres a glyph about 12 by 10 pixels and moves it by one when pushed. An unpushed button of
    // 150 by 18 gives x = 69 and y = 4, so Prior has its tip at (72, 9).
    const int x = (r.left + r.right) / 2 - 6 + (pushed ? 1 : 0);
    const int y = (r.top + r.bottom) / 2 - 5 + (pushed ? 1 : 0);
    const COLORREF colour = GetSysColor((item.itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(item.hDC, brush);
    HGDIOBJ oldPen = SelectObject(item.hDC, pen);
    POINT triangle[3];
    if (left) {
        const int tip = bar ? 4 : 3, base = bar ? 9 : 8;
        triangle[0] = {x + tip, y + 5};
        triangle[1] = {x + base, y};
        triangle[2] = {x + base, y + 10};
    } else {
        // Mirrors the left glyph, each offset taken from 11: with a bar, tip 4 becomes 7 and base
        // 9 becomes 2.
        const int tip = bar ? 7 : 8, base = bar ? 2 : 3;
        triangle[0] = {x + tip, y + 5};
        triangle[1] = {x + base, y};
        triangle[2] = {x + base, y + 10};
    }
    Polygon(item.hDC, triangle, 3);
    if (bar) {
        // FillRect leaves out the right and bottom edges: the bar is 2 pixels wide and covers rows
        // y to y + 10, as tall as the triangle.
        RECT stroke = left ? RECT{x + 1, y, x + 3, y + 11} : RECT{x + 9, y, x + 11, y + 11};
        FillRect(item.hDC, &stroke, brush);
    }
    // A brush or pen must not be deleted while a device context holds it, so the old ones go back
    // first.
    SelectObject(item.hDC, oldBrush);
    SelectObject(item.hDC, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    if (item.itemState & ODS_FOCUS) {
        InflateRect(&r, -3, -3);
        DrawFocusRect(item.hDC, &r);
    }
}

LRESULT CALLBACK NavigatorBar::Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<NavigatorBar*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            // Identifiers 1 to 4 become First to Last; a value outside that range moves nothing.
            const int b = LOWORD(wParam) - FirstButtonId;
            if (b >= First && b <= Last) self->Click(static_cast<Button>(b));
            return 0;
        }
        if (msg == WM_DRAWITEM) {
            Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace driftsort
