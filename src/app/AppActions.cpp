#include "app/AppActions.h"

#include <chrono>
#include <thread>

#include "channel/ConversationItems.h"
#include "common/Log.h"
#include "host/Host.h"
#include "store/ResetDatabase.h"
#include "store/ResultsDataset.h"
#include "ui/TForm1.h"

namespace driftsort {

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

}  // namespace driftsort
