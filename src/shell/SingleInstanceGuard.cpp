/*
 * Hands the foreground to a running instance by searching the same window list twice for one
 * title, blanking the first match in between.
 */
#include "shell/SingleInstanceGuard.h"

namespace driftsort {

namespace {
TopLevelWindow* FindByTitle(const std::string& title, const std::vector<TopLevelWindow*>& windows)
{
    for (auto* w : windows)
        if (w && w->Text() == title) return w;
    return nullptr;
}
}  // namespace

void BringFirstInstanceForward(const std::string& applicationTitle, const std::vector<TopLevelWindow*>& windows)
{
    const std::string buffer = applicationTitle;
    if (auto* own = FindByTitle(buffer, windows)) own->SetText("");
    // Without the rename above, this search would stop at the same window again; with no second
    // match nothing happens.
    if (auto* first = FindByTitle(buffer, windows)) {
        first->SetForeground();
        if (first->IsIconic())
            first->Restore();
        else
            first->BringToTop();
    }
}

}  // namespace driftsort
