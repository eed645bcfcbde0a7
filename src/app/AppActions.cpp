#include "app/AppActions.h"

#include <QApplication>
#include <chrono>
#include <span>
#include <thread>

#include "channel/ConversationItems.h"
#include "common/Log.h"
#include "host/Host.h"
#include "store/ResetDatabase.h"
#include "store/ResultsDataset.h"
#include "ui/TForm1.h"

namespace driftsort {

namespace {
constexpr std::uint32_t WM_CLOSE = 0x10;
constexpr std::uint32_t WM_QUERYENDSESSION = 0x11;
}  // namespace

void QtAppControl::RequestTermination()
{
    // Not quit(): Qt 6 first sends every visible window a close request, which
    // the results window refuses, and the program would only hide it.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

AppActions::AppActions(const InstallationSettings& settings, ProcessState& state, ConversationItems& items,
                       TForm1& form, ResultsDataset& ADOQuery1, DatabaseConnections& connections, Host& host,
                       AppControl& app, Log& log)
    : settings_(settings), state_(state), items_(items), form_(form), ADOQuery1_(ADOQuery1), connections_(connections),
      host_(host), app_(app), log_(log)
{
}

void AppActions::IngestBatch() { driftsort::IngestBatch(items_, state_.lists, state_.params, ADOQuery1_, *this); }

void AppActions::RetitleGrid(const WorkingParameters& p) { form_.RetitleGrid(p); }

void AppActions::ResetDatabase()
{
    driftsort::ResetDatabase(ADOQuery1_, connections_, settings_.File("DData.mdb"), settings_.File("DDatak.mdb"),
                             state_.params.DiffLimit, log_);
}

void AppActions::ReopenResults() { ADOQuery1_.Reopen(); }
void AppActions::ShowResults() { form_.ShowResults(); }
void AppActions::HideResults() { form_.HideResults(); }

void AppActions::ExportDailyReport() { throw NotAvailable("the spreadsheet report is not part of this build"); }

void AppActions::PrintComponentList(const std::string& verdict)
{
    throw NotAvailable("printing the " + verdict + " list is not part of this build");
}

void AppActions::ReleaseResults() { ADOQuery1_.Close(); }
void AppActions::NotifyHostShutdown() { host_.NotifyHostShutdown(); }

void AppActions::Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void AppActions::RequestTermination() { app_.RequestTermination(); }

std::string FormWindow::Text() const { return view_.Caption(); }
void FormWindow::SetText(const std::string& text) { view_.SetCaption(text); }

bool FormWindow::Visible() const { return view_.IsWindowVisible(); }

std::int64_t FormWindow::SendMessage(std::uint32_t msg, std::uint64_t, std::int64_t lParam)
{
    switch (msg) {
    case WM_CLOSE: form_.FormCloseQuery(); return 0;
    case WM_QUERYENDSESSION: return form_.FormCloseQuery() ? 1 : 0;
    case TForm1::TrayCallbackMessage: form_.TrayIconMessage(lParam); return 0;
    default: return 0;
    }
}

void FormWindow::CopyData(std::uint64_t, const QByteArray& data)
{
    form_.CopyDataMessage(std::span(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())));
}

void FormWindow::SetForeground() { view_.SetForeground(); }

bool FormWindow::ShowWindow(int command)
{
    const bool was = view_.IsWindowVisible();
    if (command == 0)
        view_.HideWindow();
    else
        view_.ShowWindow();
    return was;
}

void FormWindow::BringToTop() { view_.SetForeground(); }

std::int64_t ApplicationWindow::SendMessage(std::uint32_t msg, std::uint64_t, std::int64_t)
{
    if ((msg == WM_CLOSE || msg == WM_QUERYENDSESSION) && form_) return form_->FormCloseQuery() ? 1 : 0;
    return 0;
}

// The application window is never shown; being brought forward only raises
// the results window when it is already visible.
void ApplicationWindow::SetForeground()
{
    log_.Info("single instance", "a second start brought this instance forward");
    if (form_) form_->View().SetForeground();
}

bool ApplicationWindow::ShowWindow(int)
{
    SetForeground();
    return false;
}
void ApplicationWindow::BringToTop() { SetForeground(); }

}  // namespace driftsort
