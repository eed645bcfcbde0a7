/*
 * Carries out the program's actions by passing each one to the module that does the work, together
 * with the settings, state and services it needs. Values that can change, such as the difference
 * limit and the report folder, are read from the shared process state at the moment of the call.
 * The two report actions need the optional report services and throw NotAvailable without them;
 * the others do not depend on them.
 */
#include "app/AppActions.h"

#include <chrono>
#include <thread>

#include "channel/ConversationItems.h"
#include "common/Clock.h"
#include "common/InstallationFiles.h"
#include "common/Log.h"
#include "host/Host.h"
#include "reports/ComponentList.h"
#include "reports/DailyReport.h"
#include "store/ResetDatabase.h"
#include "store/ResultsDataset.h"
#include "store/RunArchive.h"
#include "ui/TForm1.h"

namespace driftsort {

// reports may be null, which marks a build without reports, so any new use has to test it first.
AppActions::AppActions(const InstallationSettings& settings, ProcessState& state, ConversationItems& items,
                       TForm1& form, ResultsDataset& ADOQuery1, DatabaseConnections& connections, Host& host,
                       AppControl& app, const Clock& clock, Log& log, const ReportServices* reports)
    : settings_(settings), state_(state), items_(items), form_(form), ADOQuery1_(ADOQuery1), connections_(connections),
      host_(host), app_(app), clock_(clock), log_(log), reports_(reports)
{
}

// Passes itself as the titler, so RetitleGrid below is called back while the batch is still
// running. The qualified name picks the free function; without it the method would find itself.
void AppActions::IngestBatch() { driftsort::IngestBatch(items_, state_.lists, state_.params, ADOQuery1_, *this); }

void AppActions::RetitleGrid(const WorkingParameters& p) { form_.RetitleGrid(p); }

void AppActions::ResetDatabase()
{
    // The archive lives only for this call, so the reset must not keep the pointer it gets.
    RunArchive archive(settings_.exeFolder / RunsFolder, settings_.keepRuns, settings_.dataPassword, clock_, log_);
    driftsort::ResetDatabase(ADOQuery1_, connections_, settings_.File(MeasurementDb), settings_.File(BlankDb),
                             state_.params.DiffLimit, log_, &archive);
}

void AppActions::ReopenResults() { ADOQuery1_.Reopen(); }
void AppActions::ShowResults() { form_.ShowResults(); }
void AppActions::HideResults() { form_.HideResults(); }

void AppActions::ExportDailyReport()
{
    if (!reports_) throw NotAvailable("the spreadsheet report is not part of this build");
    // Logs every end itself and never throws.
    driftsort::ExportDailyReport(ReportContext{state_.ReportFolder, settings_.exeFolder, state_.params,
                                               settings_.dataPassword, connections_, reports_->office, clock_,
                                               reports_->settings.deadline, log_});
}

void AppActions::PrintComponentList(const std::string& verdict)
{
    // Tested before any printing starts; the message names the list by its verdict.
    if (!reports_) throw NotAvailable("printing the " + verdict + " list is not part of this build");
    // A failure goes to the poll tick, which logs it and ends.
    driftsort::PrintComponentList(
        verdict, ComponentListContext{connections_, settings_.File(MeasurementDb), state_.params.DiffLimit,
                                      reports_->printers, clock_, state_.ReportFolder, log_});
}

void AppActions::ReleaseResults() { ADOQuery1_.Close(); }
void AppActions::NotifyHostShutdown() { host_.NotifyHostShutdown(); }

// Blocks the calling thread for the whole time; zero or a negative number does not wait.
void AppActions::Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void AppActions::RequestTermination() { app_.RequestTermination(); }

}  // namespace driftsort
