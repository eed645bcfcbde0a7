#pragma once
#include <string>
#include <utility>
#include <vector>

#include "host/HostPorts.h"

namespace driftsort {

// What a second start does before it ends: renames its own application
// window (the newest with the title), then brings forward the window that
// still has the title, normally the first instance's.
// windows: the top-level windows, newest first.
void BringFirstInstanceForward(const std::string& applicationTitle, const std::vector<TopLevelWindow*>& windows);

// A second start's own application window: it has the title, but no other
// program can find it, and bringing it forward does nothing.
class OwnApplicationWindow final : public TopLevelWindow {
public:
    explicit OwnApplicationWindow(std::string title) : title_(std::move(title)) {}
    std::string Text() const override { return title_; }
    void SetText(const std::string& text) override { title_ = text; }
    void SetForeground() override {}
    bool IsIconic() const override { return false; }
    void Restore() override {}
    void BringToTop() override {}

private:
    std::string title_;
};

}  // namespace driftsort
