#include "shell/ApplicationWindow.h"

#include <utility>

#include "common/Log.h"
#include "host/WindowMessages.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"

namespace driftsort {

ApplicationWindow::ApplicationWindow(std::string title, TForm1& form, Log& log)
    : title_(std::move(title)), form_(form), log_(log)
{
}

std::int64_t ApplicationWindow::SendMessage(std::uint32_t msg, std::uint64_t, std::int64_t)
{
    if (msg == WindowMessage::Close || msg == WindowMessage::QueryEndSession) return form_.FormCloseQuery() ? 1 : 0;
    return 0;
}

// Being brought forward raises the results window, which the view does only
// when it is visible: a hidden one stays hidden.
void ApplicationWindow::SetForeground()
{
    log_.Info("single instance", "a second start brought this instance forward");
    form_.View().SetForeground();
}

// Both follow SetForeground in a second start, which has said so in the log.
bool ApplicationWindow::ShowWindow(int)
{
    form_.View().SetForeground();
    return false;
}

void ApplicationWindow::BringToTop() { form_.View().SetForeground(); }

}  // namespace driftsort
