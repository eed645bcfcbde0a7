#pragma once
// The helpers of the Win32 window's tests: the message loop, a window's
// text, what is drawn on the screen, modal loops, the grid's custom drawing.
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace driftsort::test {

// Handles the messages that wait, as the message loop would.
void Pump();
std::wstring TextOf(HWND window);
// What callers of the ANSI functions read.
std::string AnsiOf(const std::wstring& text);
// The top-level window of a class on this thread that is visible, if any.
HWND VisibleThreadWindow(const wchar_t* className);

// A window's client area as drawn on the screen, read at once: reading pixel
// by pixel costs a round trip to the display each under Wine.
class Capture {
public:
    void Take(HWND window);
    bool Empty() const { return pixels_.empty(); }
    // 0xRRGGBB; 0 outside the capture.
    std::uint32_t At(int x, int y) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

// Runs check on this thread's timer while a modal loop (a message box, a
// menu) runs; it returns true when it is done. Gives up after two seconds.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<bool()> check);
    ~ModalWatcher();
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);

    static inline ModalWatcher* current_ = nullptr;
    std::function<bool()> check_;
    UINT_PTR timer_ = 0;
    DWORD start_ = 0;
    bool done_ = false;
};

// The custom-draw answer for a row, or for one of its cells, as the list
// view asks the window before it draws them.
struct Drawn {
    LRESULT result;
    COLORREF text;
};
Drawn AskDraw(HWND form, HWND grid, int row, bool selected, int subItem = -1);

}  // namespace driftsort::test
