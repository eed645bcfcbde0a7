/*
 * Lets a test drive real windows from the thread that owns them and look at the result. Capture
 * copies the client area into memory once and answers from that copy, so it must be taken again
 * after anything is redrawn. Pump runs the waiting messages, while ModalWatcher uses a thread
 * timer to get a turn inside a modal loop that holds up the test. AskDraw sends the custom-draw
 * notification straight to the form and hands back its result and text colour.
 */
#include "Win32WindowSupport.h"

#include "ui/win32/Win32ResultsWindow.h"

namespace driftsort::test {

void Capture::Take(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    width_ = client.right;
    height_ = client.bottom;
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
    if (pixels_.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(window);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ before = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
    // GDI may still hold the BitBlt in its batch; without the flush the DIB memory read below
    // could lack it.
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    // The fourth byte of a 32-bit BI_RGB pixel carries no colour; clearing it lets At be compared
    // with plain 0xRRGGBB values.
    for (std::size_t i = 0; i < pixels_.size(); ++i)
        pixels_[i] = source[i] & 0xFFFFFFu;
    SelectObject(memory, before);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, screen);
}

std::uint32_t Capture::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void Pump()
{
    MSG msg;
    for (int i = 0; i < 5; ++i)
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::string AnsiOf(const std::wstring& text)
{
    // With a length of -1 the count includes the terminator: "abc" gives n = 4, and the resize
    // below cuts the string to 3.
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

HWND VisibleThreadWindow(const wchar_t* className)
{
    struct Search {
        const wchar_t* className;
        HWND found;
    } search{className, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (lstrcmpW(name, s->className) == 0 && IsWindowVisible(w)) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

ModalWatcher::ModalWatcher(std::function<bool()> check) : check_(std::move(check))
{
    // A timer callback gets no user pointer, so Tick finds its watcher through this static; two
    // watchers must not be alive at once.
    current_ = this;
    start_ = GetTickCount();
    timer_ = SetTimer(nullptr, 0, 20, &Tick);
}

ModalWatcher::~ModalWatcher()
{
    KillTimer(nullptr, timer_);
    current_ = nullptr;
}

void CALLBACK ModalWatcher::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    ModalWatcher* self = current_;
    // A WM_TIMER already queued outlives KillTimer, so Tick can run with no watcher left.
    if (!self || self->done_) return;
    if (self->check_() || GetTickCount() - self->start_ > 2000) self->done_ = true;
}

Drawn AskDraw(HWND form, HWND grid, int row, bool selected, int subItem)
{
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = grid;
    draw.nmcd.hdr.idFrom = Win32ResultsWindow::GridId;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = subItem < 0 ? CDDS_ITEMPREPAINT : CDDS_ITEMPREPAINT | CDDS_SUBITEM;
    draw.iSubItem = subItem < 0 ? 0 : subItem;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    draw.nmcd.uItemState = selected ? CDIS_SELECTED : 0;
    // A marker colour: coming back unchanged, it shows that the form set no text colour.
    draw.clrText = RGB(1, 2, 3);
    const LRESULT result = SendMessageW(form, WM_NOTIFY, Win32ResultsWindow::GridId, reinterpret_cast<LPARAM>(&draw));
    return {result, draw.clrText};
}

}  // namespace driftsort::test
