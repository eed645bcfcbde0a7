#pragma once
#include <cstdint>

namespace driftsort {

// The window-message numbers this program sends, answers or is sent, with
// the Windows names they stand for. Named apart from those names, so that a
// Windows adapter can include <windows.h> beside this header.
namespace WindowMessage {
inline constexpr std::uint32_t Close = 0x0010;             // WM_CLOSE
inline constexpr std::uint32_t QueryEndSession = 0x0011;   // WM_QUERYENDSESSION
inline constexpr std::uint32_t CopyData = 0x004A;          // WM_COPYDATA; its block travels apart
inline constexpr std::uint32_t User = 0x0400;              // WM_USER
inline constexpr std::uint32_t App = 0x8000;               // WM_APP
inline constexpr std::uint32_t TrayCallback = User + 100;  // the tray icon's callback message
inline constexpr std::uint32_t HostShutdown = App + 12;    // to the host's core window, with 5 and 1
}  // namespace WindowMessage

// The mouse events a tray callback carries in its second parameter.
namespace MouseEvent {
inline constexpr std::int64_t Move = 0x0200;             // WM_MOUSEMOVE
inline constexpr std::int64_t LeftButtonDown = 0x0201;   // WM_LBUTTONDOWN
inline constexpr std::int64_t RightButtonDown = 0x0204;  // WM_RBUTTONDOWN
}  // namespace MouseEvent

// The show commands of ShowWindow.
namespace ShowCommand {
inline constexpr int Hide = 0;     // SW_HIDE
inline constexpr int Show = 5;     // SW_SHOW
inline constexpr int Restore = 9;  // SW_RESTORE
}  // namespace ShowCommand

}  // namespace driftsort
