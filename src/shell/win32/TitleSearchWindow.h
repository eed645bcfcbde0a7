#pragma once
#include <windows.h>

#include <string>

#include "host/HostPorts.h"

namespace driftsort {

// The top-level window FindWindowA finds by a title, any class: searched
// afresh each time its text is read, and the window found then is the one
// the other calls act on. Renaming the window found takes it out of the
// next search, as a second start needs.
class TitleSearchWindow final : public TopLevelWindow {
public:
    explicit TitleSearchWindow(std::string title) : title_(std::move(title)) {}
    std::string Text() const override;
    void SetText(const std::string& text) override;
    void SetForeground() override;
    bool IsIconic() const override;
    void Restore() override;
    void BringToTop() override;

private:
    std::string title_;
    mutable HWND found_ = nullptr;
};

}  // namespace driftsort
