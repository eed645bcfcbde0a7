#include "ui/win32/Win32TrayIcon.h"

#include <cstring>
#include <stdexcept>

#include "host/WindowMessages.h"

namespace driftsort {

namespace {

// Stands for the application icon when the program has none: three bars of
// readings, the last one out of range (as on the other platform).
HICON DrawnIcon()
{
    constexpr int size = 16;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP colour = CreateCompatibleBitmap(screen, size, size);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ReleaseDC(nullptr, screen);

    HGDIOBJ old = SelectObject(dc, colour);
    RECT all{0, 0, size, size};
    HBRUSH blue = CreateSolidBrush(RGB(0x1f, 0x4e, 0x8c));
    FillRect(dc, &all, blue);
    DeleteObject(blue);
    const int heights[] = {6, 8, 10};
    for (int i = 0; i < 3; ++i) {
        HBRUSH bar = CreateSolidBrush(i == 2 ? RGB(255, 0, 0) : RGB(255, 255, 255));
        RECT r{3 + i * 4, 13 - heights[i], 6 + i * 4, 13};
        FillRect(dc, &r, bar);
        DeleteObject(bar);
    }
    SelectObject(dc, mask);
    PatBlt(dc, 0, 0, size, size, BLACKNESS);  // every pixel opaque
    SelectObject(dc, old);
    DeleteDC(dc);

    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

}  // namespace

Win32TrayIcon::Win32TrayIcon(HWND window, HWND applicationWindow, HINSTANCE instance)
    : window_(window), applicationWindow_(applicationWindow)
{
    icon_ = LoadIconA(instance, IconResource);
    if (!icon_) {
        icon_ = DrawnIcon();
        drawnIcon_ = icon_ != nullptr;
    }
}

Win32TrayIcon::~Win32TrayIcon()
{
    if (drawnIcon_) DestroyIcon(icon_);
}

NOTIFYICONDATAA Win32TrayIcon::Record() const
{
    NOTIFYICONDATAA data{};
    // The first layout of the record, the one without the balloon fields: 88
    // bytes in a 32-bit program, 104 in this 64-bit one.
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = window_;
    data.uID = 0;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WindowMessage::TrayCallback;
    data.hIcon = icon_;
    std::strncpy(data.szTip, Tip, sizeof data.szTip - 1);
    return data;
}

void Win32TrayIcon::Add()
{
    NOTIFYICONDATAA data = Record();
    if (!Shell_NotifyIconA(NIM_ADD, &data))
        throw std::runtime_error("the notification area refused the icon; it is not shown");
    if (applicationWindow_) SetWindowLongA(applicationWindow_, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
}

void Win32TrayIcon::Remove()
{
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = window_;
    data.uID = 0;
    Shell_NotifyIconA(NIM_DELETE, &data);
}

}  // namespace driftsort
