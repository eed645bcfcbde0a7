/*
 * Passes calls addressed to the window on to the form's handlers (close, session end, tray, copied
 * data) or straight to the view (caption, visibility, foreground), holding references to both,
 * which must outlive it.
 */
#include "ui/FormWindow.h"

#include "host/WindowMessages.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"

namespace driftsort {

std::string FormWindow::Text() const { return view_.Caption(); }
void FormWindow::SetText(const std::string& text) { view_.SetCaption(text); }
bool FormWindow::Visible() const { return view_.IsWindowVisible(); }

std::int64_t FormWindow::SendMessage(std::uint32_t msg, std::uint64_t, std::int64_t lParam)
{
    switch (msg) {
    case WindowMessage::Close: form_.FormCloseQuery(); return 0;
    // Nonzero would let the session end.
    case WindowMessage::QueryEndSession: return form_.FormCloseQuery() ? 1 : 0;
    case WindowMessage::TrayCallback: form_.TrayIconMessage(lParam); return 0;
    default: return 0;
    }
}

void FormWindow::CopyData(std::uint64_t, std::span<const std::uint8_t> data) { form_.CopyDataMessage(data); }

void FormWindow::SetForeground() { view_.SetForeground(); }

bool FormWindow::ShowWindow(int command)
{
    // Read before the change, because the result is the earlier visibility, as with the Win32
    // call. Any command but Hide shows the window.
    const bool was = view_.IsWindowVisible();
    if (command == ShowCommand::Hide)
        view_.HideWindow();
    else
        view_.ShowWindow();
    return was;
}

void FormWindow::BringToTop() { view_.SetForeground(); }

}  // namespace driftsort
