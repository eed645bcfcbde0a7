#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace driftsort {

// Starts a program file without a shell; the path is one argument.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    virtual void Start(const std::filesystem::path& program) = 0;  // throws on failure
};

// Another program's top-level window, found by its class.
class RemoteWindow {
public:
    virtual ~RemoteWindow() = default;
    virtual void SetText(const std::string& text) = 0;
    // Synchronous; returns once the window has handled it.
    virtual std::int64_t SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) = 0;
};

// A top-level window as a second start of this program sees it: its own
// application window or the first instance's.
class TopLevelWindow {
public:
    virtual ~TopLevelWindow() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetForeground() = 0;
    virtual bool IsIconic() const = 0;
    virtual void Restore() = 0;
    virtual void BringToTop() = 0;
};

class WindowLocator {
public:
    virtual ~WindowLocator() = default;
    virtual std::unique_ptr<RemoteWindow> FindWindowByClass(const std::string& className) = 0;  // null when none
};

}  // namespace driftsort
