/*
 * Carries out the command codes by passing each one to the free function or collaborator that does
 * the work, along with the shared process state and services. Ingestion and reset work on the
 * shared results dataset in the caller's own call. The daily report and the component list go
 * through the background work instead, each with a read-only connection of its own and with copies
 * of the parameters it needs, taken before the work starts.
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
#include "shell/BackgroundWork.h"
#include "store/DatabaseConnections.h"
#include "store/ResetDatabase.h"
#include "store/ResultsDataset.h"
#include "ui/TForm1.h"

namespace driftsort {

// Almost all members are references, so the arguments must outlive this object. The outputs struct
// is copied, but the services its pointers name are not owned here.
AppActions::AppActions(const InstallationSettings& settings, ProcessState& state, ConversationItems& items,
                       TForm1& form, ResultsDataset& ADOQuery1, DatabaseConnections& connections, Host& host,
                       AppControl& app, const Clock& clock, Log& log, const OutputServices& outputs,
                       BackgroundWork& work)
    : settings_(settings), state_(state), items_(items), form_(form), ADOQuery1_(ADOQuery1), connections_(connections),
      host_(host), app_(app), clock_(clock), log_(log), outputs_(outputs), work_(work),
      archive_(settings.exeFolder / RunsFolder, settings.keepRuns, settings.dataPassword, state.params, clock, log)
{
    // Made once, as the program starts: what a keeping cut short left goes now.
    archive_.RemoveLeftovers(settings.File(MeasurementDb));
}

// The namespace qualifier is needed: inside the class the plain name would find this member and
// not the free function.
void AppActions::IngestBatch() { driftsort::IngestBatch(items_, state_.lists, state_.params, ADOQuery1_, *this); }

void AppActions::RetitleGrid(const WorkingParameters& p) { form_.RetitleGrid(p); }

void AppActions::ResetDatabase()
{
    // Sends the notice from a destructor, so that it goes out when the reset throws as well as
    // when it returns. An unset notice is skipped.
    struct AfterReset {
        const std::function<void()>& notice;
        ~AfterReset()
        {
            if (notice) notice();
        }
    } after{runsKept_};
    driftsort::ResetDatabase(ADOQuery1_, connections_, settings_.File(MeasurementDb), settings_.File(BlankDb),
                             state_.params.DiffLimit, log_, &archive_);
}

void AppActions::ReopenResults() { ADOQuery1_.Reopen(); }
void AppActions::ShowResults() { form_.ShowResults(); }
void AppActions::HideResults() { form_.HideResults(); }

void AppActions::ExportDailyReport()
{
    if (!outputs_.office) {
        // The day folder comes first, whether or not a report can follow.
        if (MakeDayFolder(state_.ReportFolder, clock_.Now(), log_))
            throw NotAvailable("the spreadsheet report is not available on this platform");
        return;
    }
    // Taken now: the window's thread may change them while the work runs.
    const WorkingParameters params = state_.params;
    const std::filesystem::path reportFolder = state_.ReportFolder;
    // Logs every end itself and never throws.
    work_.Run([&] {
        // This body reads params and reportFolder by reference, so it depends on Run returning
        // only after the work has ended.
        DatabaseConnections own(connections_.Keys());
        own.SetReadOnly(settings_.File(MeasurementDb));
        driftsort::ExportDailyReport(ReportContext{reportFolder, settings_.exeFolder, params, settings_.dataPassword,
                                                   own, *outputs_.office, clock_, outputs_.reportDeadline, log_});
    });
}

void AppActions::PrintComponentList(const std::string& verdict)
{
    // One of the two outputs is enough to go on; the other is then handed over as null. The
    // command is refused only when both are absent, before any work starts.
    if (!outputs_.printer && !outputs_.listCopies)
        throw NotAvailable("printing the " + verdict + " list is not available on this platform");
    // Copied before the work starts, as for the daily report, so that a later change of the limit
    // does not reach a list in progress.
    const double limit = state_.params.DiffLimit;
    const std::filesystem::path reportFolder = state_.ReportFolder;
    // A failure goes to the poll tick, which logs it and ends.
    work_.Run([&] {
        DatabaseConnections own(connections_.Keys());
        own.SetReadOnly(settings_.File(MeasurementDb));
        driftsort::PrintComponentList(
            verdict, ComponentListContext{own, settings_.File(MeasurementDb), limit, outputs_.printer,
                                          outputs_.listCopies, outputs_.printFollower, clock_, reportFolder, log_});
    });
}

void AppActions::ReleaseResults() { ADOQuery1_.Close(); }
void AppActions::NotifyHostShutdown() { host_.NotifyHostShutdown(); }

// Blocks the calling thread for the whole time, so nothing else on that thread runs meanwhile.
void AppActions::Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void AppActions::RequestTermination() { app_.RequestTermination(); }

}  // namespace driftsort
