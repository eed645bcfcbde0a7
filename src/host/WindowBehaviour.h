#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace driftsort {

// What a window of this program does when other programs address it; an
// adapter makes it reachable by its class.
class WindowBehaviour {
public:
    virtual ~WindowBehaviour() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual bool Visible() const = 0;
    virtual bool Iconic() const { return false; }
    virtual std::int64_t SendMessage(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) = 0;
    // The data block of a WM_COPYDATA, as the sender gave it.
    virtual void CopyData(std::uint64_t dwData, std::span<const std::uint8_t> data) = 0;
    virtual void SetForeground() = 0;
    // Returns whether the window was visible before.
    virtual bool ShowWindow(int command) = 0;
    virtual void BringToTop() = 0;
};

}  // namespace driftsort
