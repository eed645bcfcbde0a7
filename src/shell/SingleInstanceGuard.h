#pragma once
#include <string>
#include <vector>

namespace driftsort {

// A top-level window as the second instance sees it.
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

// What a second start does before it ends: renames its own application
// window (the newest with the title), then brings forward the window that
// still has the title, normally the first instance's.
// windows: the top-level windows, newest first.
void BringFirstInstanceForward(const std::string& applicationTitle, const std::vector<TopLevelWindow*>& windows);

}  // namespace driftsort
