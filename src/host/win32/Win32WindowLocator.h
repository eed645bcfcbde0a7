#pragma once
#include <windows.h>

#include "host/HostPorts.h"

namespace driftsort {

// Another program's top-level window, addressed through its handle.
class Win32RemoteWindow final : public RemoteWindow {
public:
    explicit Win32RemoteWindow(HWND window) : window_(window) {}
    void SetText(const std::string& text) override;
    std::int64_t SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) override;

private:
    HWND window_;
};

// FindWindowA by class, any title.
class Win32WindowLocator final : public WindowLocator {
public:
    std::unique_ptr<RemoteWindow> FindWindowByClass(const std::string& className) override;
};

}  // namespace driftsort
