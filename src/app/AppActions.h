#pragma once
#include <chrono>
#include <functional>

#include "app/ProcessState.h"
#include "channel/BatchIngestion.h"
#include "channel/CommandActions.h"
#include "common/InstallationSettings.h"
#include "common/WorkingParameters.h"
#include "store/RunArchive.h"
#include "ui/WindowPorts.h"

namespace driftsort {

class BackgroundWork;
class Clock;
class ConversationItems;
class DatabaseConnections;
class Host;
class ListCopyWriter;
class Log;
class PrintJobFollower;
class PrintService;
class ResultsDataset;
class Spreadsheets;
class TForm1;

// The outputs of the report and the printed lists, each one a platform may
// lack: code "5" without a spreadsheet program, codes "6" and "7" without a
// printer or a copy writer say so in the log, each for itself.
struct OutputServices {
    Spreadsheets* office = nullptr;
    PrintService* printer = nullptr;
    ListCopyWriter* listCopies = nullptr;
    std::chrono::seconds reportDeadline{120};
    PrintJobFollower* printFollower = nullptr;  // the printed jobs to their end
};

// What the command codes do in this program.
class AppActions final : public CommandActions, public GridTitler {
public:
    // The report and the lists run through work, each with connections of its
    // own to the database file, while the channel is served.
    AppActions(const InstallationSettings& settings, ProcessState& state, ConversationItems& items, TForm1& form,
               ResultsDataset& ADOQuery1, DatabaseConnections& connections, Host& host, AppControl& app,
               const Clock& clock, Log& log, const OutputServices& outputs, BackgroundWork& work);

    void IngestBatch() override;
    void ResetDatabase() override;
    void ReopenResults() override;
    void ShowResults() override;
    void HideResults() override;
    void ExportDailyReport() override;
    void PrintComponentList(const std::string& verdict) override;
    void ReleaseResults() override;
    void NotifyHostShutdown() override;
    void Wait(int milliseconds) override;
    void RequestTermination() override;
    // The free function IngestBatch calls its titler once the parameters are parsed and before a
    // row is touched, so p holds the new batch's values.
    void RetitleGrid(const WorkingParameters& p) override;

    // Called after each code "2", whether or not it kept a run.
    void OnRunsKept(std::function<void()> notice) { runsKept_ = std::move(notice); }

private:
    const InstallationSettings& settings_;
    ProcessState& state_;
    ConversationItems& items_;
    TForm1& form_;
    ResultsDataset& ADOQuery1_;
    DatabaseConnections& connections_;
    Host& host_;
    AppControl& app_;
    const Clock& clock_;
    Log& log_;
    OutputServices outputs_;
    BackgroundWork& work_;
    RunArchive archive_;  // for the process: a run named in the future is warned of once
    std::function<void()> runsKept_;
};

}  // namespace driftsort
