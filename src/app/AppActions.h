#pragma once
#include <filesystem>

#include "channel/BatchIngestion.h"
#include "channel/CommandActions.h"
#include "common/InstallationSettings.h"
#include "common/WorkingParameters.h"
#include "host/dbus/WindowObject.h"
#include "ui/WindowPorts.h"

namespace driftsort {

class ConversationItems;
class DatabaseConnections;
class Host;
class Log;
class ResultsDataset;
class ResultsWindow;
class TForm1;

// The process-wide state the program names, in one place.
struct ProcessState {
    WorkingParameters params;
    ChannelLists lists;
    std::filesystem::path ReportFolder;
};

class QtAppControl final : public AppControl {
public:
    void RequestTermination() override;
};

// What the command codes do in this program.
class AppActions final : public CommandActions, public GridTitler {
public:
    AppActions(const InstallationSettings& settings, ProcessState& state, ConversationItems& items, TForm1& form,
               ResultsDataset& ADOQuery1, DatabaseConnections& connections, Host& host, AppControl& app, Log& log);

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
    Log& log_;
};

// The results window as others address it: window.TForm1.
class FormWindow final : public WindowBehaviour {
public:
    FormWindow(TForm1& form, ResultsView& view) : form_(form), view_(view) {}
    std::string Text() const override;
    void SetText(const std::string& text) override;
    bool Visible() const override;
    std::int64_t SendMessage(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) override;
    void CopyData(std::uint64_t dwData, const QByteArray& data) override;
    void SetForeground() override;
    bool ShowWindow(int command) override;
    void BringToTop() override;

private:
    TForm1& form_;
    ResultsView& view_;
};

// The hidden application window: holds the title a second start looks for.
class ApplicationWindow final : public WindowBehaviour {
public:
    ApplicationWindow(std::string title, TForm1* form, Log& log) : title_(std::move(title)), form_(form), log_(log) {}
    void SetForm(TForm1* form) { form_ = form; }
    std::string Text() const override { return title_; }
    void SetText(const std::string& text) override { title_ = text; }
    bool Visible() const override { return false; }
    std::int64_t SendMessage(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) override;
    void CopyData(std::uint64_t, const QByteArray&) override {}
    void SetForeground() override;
    bool ShowWindow(int command) override;
    void BringToTop() override;

private:
    std::string title_;
    TForm1* form_;
    Log& log_;
};

}  // namespace driftsort
