/*
 * Acts on whichever window the latest title search left in found_; until Text has run and found
 * one, the other calls do nothing and IsIconic is false.
 */
#include "shell/win32/TitleSearchWindow.h"

#include "common/win32/AnsiText.h"

namespace driftsort {

std::string TitleSearchWindow::Text() const
{
    found_ = FindWindowA(nullptr, AnsiFromUtf8(title_).c_str());
    if (!found_) return {};
    const int n = GetWindowTextLengthW(found_);
    // A five-character title gets room for six, the last for the terminating null; resizing to the
    // count really copied drops it again.
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(found_, text.data(), n + 1)));
    return Utf8FromWide(text);
}

void TitleSearchWindow::SetText(const std::string& text)
{
    if (found_) SetWindowTextA(found_, AnsiFromUtf8(text).c_str());
}

void TitleSearchWindow::SetForeground()
{
    if (found_) SetForegroundWindow(found_);
}

bool TitleSearchWindow::IsIconic() const { return found_ && ::IsIconic(found_); }

void TitleSearchWindow::Restore()
{
    if (found_) ShowWindow(found_, SW_RESTORE);
}

void TitleSearchWindow::BringToTop()
{
    if (found_) BringWindowToTop(found_);
}

}  // namespace driftsort
