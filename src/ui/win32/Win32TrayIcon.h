#pragma once
#include <windows.h>

#include <shellapi.h>

#include "ui/WindowPorts.h"

namespace driftsort {

// The notification-area icon through Shell_NotifyIconA. Its clicks arrive at
// the results window as the callback message of host/WindowMessages.h, with
// the mouse event in lParam.
class Win32TrayIcon final : public TrayIcon {
public:
    static constexpr const char* Tip = "mirtavon";
    static constexpr const char* IconResource = "MAINICON";

    // applicationWindow, when given, loses its task-bar button when the icon
    // is added.
    explicit Win32TrayIcon(HWND window, HWND applicationWindow = nullptr,
                           HINSTANCE instance = GetModuleHandleW(nullptr));
    ~Win32TrayIcon() override;
    Win32TrayIcon(const Win32TrayIcon&) = delete;
    Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

    void Add() override;
    void Remove() override;

    // The record as the shell gets it; exposed for the tests.
    NOTIFYICONDATAA Record() const;

private:
    HWND window_;
    HWND applicationWindow_;
    HICON icon_ = nullptr;
    bool drawnIcon_ = false;  // ours to destroy
};

}  // namespace driftsort
