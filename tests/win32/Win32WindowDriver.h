#pragma once
#include "WindowDriver.h"
#include "ui/FormWindow.h"
#include "ui/win32/Win32ResultsWindow.h"
#include "ui/win32/Win32TrayIcon.h"

namespace driftsort::test {

// What only the Win32 window's own tests reach behind the window-contract driver.
struct Win32WindowParts {
    Win32ResultsWindow& window;
    Win32TrayIcon& tray;
    FormWindow& behaviour;
};
Win32WindowParts PartsOf(WindowDriver& driver);

}  // namespace driftsort::test
