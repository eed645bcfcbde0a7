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

class WindowLocator {
public:
    virtual ~WindowLocator() = default;
    virtual std::unique_ptr<RemoteWindow> FindWindowByClass(const std::string& className) = 0;  // null when none
};

}  // namespace driftsort
