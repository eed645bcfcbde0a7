/*
 * Runs the window's start-up as twelve numbered steps, each a lambda handed to a wrapper that
 * turns exceptions into log entries. The steps share the context's references, and later ones use
 * what earlier ones left there: the settings read in step 7 shape the results query in step 8 and
 * the grid titles in step 10. Their order therefore matters, even though a failed step does not
 * stop the next.
 */
#include "shell/StartupSequence.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "channel/BatchIngestion.h"
#include "channel/CommandPoller.h"
#include "common/InstallationFiles.h"
#include "common/InstallationSettings.h"
#include "common/Log.h"
#include "common/PathText.h"
#include "common/WorkingSettings.h"
#include "host/Host.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"

namespace driftsort {

namespace {

// Number and name only label the log entry; whatever the body did before it threw stays done.
void Step(Log& log, int number, const char* name, const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        log.Error("start-up step " + std::to_string(number) + " (" + name + ")", e.what());
    } catch (...) {
        log.Error("start-up step " + std::to_string(number) + " (" + name + ")", "unknown failure");
    }
}

void MakeFolder(const std::filesystem::path& driveE, const char* name)
{
    // An empty path joined with the name would be relative, and the folder would land in the
    // current directory.
    if (driveE.empty()) throw std::runtime_error("no folder stands for drive e: (installation.ini folders/DriveE)");
    const auto folder = driveE / PathFromUtf8(name);
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return;
    // Makes one level only: when the drive folder itself is missing, this fails and the step is
    // logged.
    if (!std::filesystem::create_directory(folder, ec) || ec)
        throw std::runtime_error("cannot create " + Utf8FromPath(folder) + ": " + ec.message());
}

}  // namespace

void FormCreate(StartupContext& c)
{
    const auto& s = c.settings;
    Step(c.log, 1, "report folder", [&] { MakeFolder(s.driveE, ReportFolderName); });
    Step(c.log, 2, "report folder", [&] { c.ReportFolder = s.driveE / PathFromUtf8(ReportFolderName); });
    Step(c.log, 3, "pass-rate folder", [&] { MakeFolder(s.driveE, PassRateFolderName); });
    Step(c.log, 4, "string lists", [&] { c.lists = ChannelLists{}; });
    Step(c.log, 5, "tray icon", [&] { c.form.AddTrayIcon(); });
    Step(c.log, 6, "host default project", [&] { c.host.WriteDefaultProject(s.File("NewTest_N.SPJ")); });
    Step(c.log, 7, "abc.ini", [&] {
        std::vector<std::string> errors;
        ApplyWorkingSettings(s.File("abc.ini"), c.params, errors);
        // These errors come back in a list, not as an exception, so Step alone would not log them.
        for (const auto& e : errors)
            c.log.Error("start-up step 7 (abc.ini)", e);
    });
    Step(c.log, 8, "results", [&] {
        c.ADOQuery1.Close();
        c.ADOQuery1.SetConnection(s.File(MeasurementDb));
        c.ADOQuery1.SetQueryText(BuildResultsSql(c.params.DiffLimit));
        c.ADOQuery1.Open();
    });
    Step(c.log, 9, "grid widths", [&] {
        c.view.SetColumnWidth(4, 120);
        c.view.SetColumnWidth(5, 120);
    });
    Step(c.log, 10, "grid titles", [&] { c.form.RetitleGrid(c.params); });
    Step(c.log, 11, "host core program", [&] { c.host.StartCoreProgram(); });
    Step(c.log, 12, "command poll", [&] {
        // Enabled first, then taken back when the plug-in is missing: if the question itself
        // throws, polling stays on.
        c.poller.SetEnabled(true);
        if (!c.host.PluginInstalled()) {
            c.poller.SetEnabled(false);
            c.log.Info("start-up step 12 (command poll)",
                       "the host's script plug-in is not installed; commands are not read");
        }
    });
}

}  // namespace driftsort
