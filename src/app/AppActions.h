/*
 * Declares the object that carries out the command codes: the poller decides when a code runs and
 * calls these overrides, while batch ingestion calls back through the GridTitler side. It keeps
 * references to the state, form, dataset, connections and host, and owns none of them. The entry
 * points therefore build it after those objects and before the poller that holds a reference to
 * it.
 */
#pragma once
#include "app/ProcessState.h"
#include "channel/BatchIngestion.h"
#include "channel/CommandActions.h"
#include "common/InstallationSettings.h"
#include "common/WorkingParameters.h"
#include "reports/ReportSettings.h"
#include "ui/WindowPorts.h"

namespace driftsort {

class Clock;
class ConversationItems;
class DatabaseConnections;
class Host;
class Log;
class PrintJobFactory;
class ResultsDataset;
class Spreadsheets;
class TForm1;

// What the report of code "5" and the lists of codes "6" and "7" need; a build
// without a spreadsheet and a print adapter gives none.
struct ReportServices {
    const ReportSettings& settings;
    Spreadsheets& office;
    PrintJobFactory& printers;
};

// What the command codes do in this program.
class AppActions final : public CommandActions, public GridTitler {
public:
    AppActions(const InstallationSettings& settings, ProcessState& state, ConversationItems& items, TForm1& form,
               ResultsDataset& ADOQuery1, DatabaseConnections& connections, Host& host, AppControl& app,
               const Clock& clock, Log& log, const ReportServices* reports = nullptr);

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
    // Null when the constructor's last argument is left out, as the Windows entry does.
    const ReportServices* reports_;
};

}  // namespace driftsort
