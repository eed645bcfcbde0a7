// Program entry on Windows: the single-instance guard, then the results
// window hidden, the channel and the message loop. This is the one place
// that builds the Win32 adapters.
#include <windows.h>

#include <exception>

#include "app/AppActions.h"
#include "app/FleetUpload.h"
#include "app/ProcessState.h"
#include "app/win32/WinUi.h"
#include "channel/CommandPoller.h"
#include "channel/ConversationItems.h"
#include "channel/win32/DdemlServer.h"
#include "channel/win32/PollTimer.h"
#include "common/Clock.h"
#include "common/FileLog.h"
#include "common/InstallationSettings.h"
#include "common/Log.h"
#include "common/PathText.h"
#include "common/ProgramFile.h"
#include "host/Host.h"
#include "host/win32/BehaviourWindow.h"
#include "host/win32/Win32ProcessLauncher.h"
#include "host/win32/Win32WindowLocator.h"
#include "reports/PrintJobFollower.h"
#include "reports/ReportSettings.h"
#include "reports/excel/ExcelSpreadsheets.h"
#include "reports/win32/GdiPrinter.h"
#include "reports/win32/HaruListCopies.h"
#include "shell/ApplicationWindow.h"
#include "shell/GuardedEntry.h"
#include "shell/ProgramNames.h"
#include "shell/SingleInstance.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/StartupSequence.h"
#include "shell/win32/NamedMutex.h"
#include "shell/win32/TitleSearchWindow.h"
#include "shell/win32/Win32BackgroundWork.h"
#include "store/DatabaseConnections.h"
#include "store/ResultsDataset.h"
#include "ui/TForm1.h"
#include "ui/WindowPorts.h"

using namespace driftsort;

namespace {

// Ends at the termination request; the poll ticks come to a window of this
// thread, between DDE transactions.
void RunMessageLoop()
{
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, so the comparison with zero ends the
    // loop on both.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Builds the program from locals in order of dependency: later objects hold references to earlier
// ones, and C++ destroys them in reverse. Moving a declaration can therefore leave a reference to
// an object that is already gone.
int Run(const std::filesystem::path& exe, const Clock& clock, Log& log)
{
    const std::string fileName = Utf8FromPath(exe.filename());
    const std::filesystem::path exeFolder = exe.parent_path();
    // The title, like the service name further down, comes from the executable's file name, so
    // renaming the file affects both.
    const std::string title = ApplicationTitle(fileName);

    const InstallationSettings settings = LoadInstallationSettings(exeFolder);
    for (const auto& w : settings.warnings)
        log.Warning("start-up", w);

    // The application window exists, with its title, before the check.
    BehaviourWindow own("TApplication", title, {});
    NamedMutex mutex(log);
    const InstanceClaim claim = mutex.Acquire();
    if (claim == InstanceClaim::HeldByAnother) {
        TitleSearchWindow found(title);
        // Bringing the first instance forward is a courtesy: a failure is logged, and this
        // instance still ends with code 0.
        try {
            BringFirstInstanceForward(title, {&found});
        } catch (const std::exception& e) {
            log.Warning("single instance", e.what());
        }
        log.Info("single instance", "another instance runs; this one ends");
        mutex.Release();
        return 0;
    }
    // A guard that cannot be had does not stop the program; it goes on after logging the error.
    if (claim == InstanceClaim::Unavailable) log.Error("start-up", "running without the single-instance guard");

    DatabaseConnections connections(settings.dataPassword);
    ResultsDataset ADOQuery1(connections);
    // The window parts and the form need each other. The parts are made first, the form takes
    // references to them, and Attach then gives them the form.
    auto ui = MakeWinUi(own.Handle(), ADOQuery1, log);
    TForm1 form(ADOQuery1, ui->View(), ui->Tray(), ui->Control(), log);
    ui->Attach(form);
    ApplicationWindow applicationWindow(title, form, log);
    own.SetBehaviour(&applicationWindow);

    ConversationItems items;
    Win32ProcessLauncher launcher;
    Win32WindowLocator locator;
    Host host(settings.hostFolder, launcher, locator, log);
    ProcessState state;
    const ReportSettings reportSettings = LoadReportSettings(exeFolder);
    for (const auto& w : reportSettings.warnings)
        log.Warning("start-up", w);
    ExcelSpreadsheets office(log);
    GdiPrinter printer;
    HaruListCopies listCopies;
    PrintJobFollower printFollower(printer, log);
    // All the services are set here, so the "not available" branches of the report and list
    // commands are not taken in this program.
    const OutputServices outputs{&office, &printer, &listCopies, reportSettings.deadline, &printFollower};
    Win32BackgroundWork work;
    AppActions actions(settings, state, items, form, ADOQuery1, connections, host, ui->Control(), clock, log, outputs,
                       work);
    CommandPoller poller(items, actions, log);

    // Served before the start-up sequence starts the host's core program: a
    // host that connects at once finds the channel.
    DdemlServer dde(items, log);
    dde.Register(ServiceName(fileName));

    log.Info("start-up", "the start-up sequence runs");
    // Hands over the same state object that the actions refer to, so what the start-up sequence
    // writes there is what later commands read.
    StartupContext startup{settings, state.params, state.ReportFolder, state.lists, form, ui->View(), ADOQuery1, host,
                           poller,   log};
    FormCreate(startup);

    const auto fleet = StartFleetUpload(settings, log);
    // The notice refers to the local fleet pointer, which is destroyed before actions. It relies
    // on no reset command running once the loop has ended and the timer is stopped.
    if (fleet) actions.OnRunsKept([&fleet] { fleet->RunsChanged(); });

    PollTimer Timer1(poller, log);
    // Asked only after the start-up sequence, which receives the poller too; a poller that is not
    // enabled by then gets no ticks.
    if (poller.Enabled()) Timer1.Start(CommandPoller::IntervalMs);
    log.Info("start-up", "running as " + title);
    RunMessageLoop();

    // The timer stops first, so that no tick starts a command while the parts it would use are
    // being taken down.
    Timer1.Stop();
    if (fleet) fleet->Stop();
    mutex.Release();
    dde.Unregister();
    // Runs while the window parts are still attached; they let go of the form only afterwards, and
    // before it is destroyed.
    form.FormDestroy();
    ui->Detach();
    // The application window object is declared after own and so is destroyed before it. Clearing
    // the pointer keeps the window from calling into an object that is gone.
    own.SetBehaviour(nullptr);
    log.Info("exit", "ended");
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const SystemClock clock;
    // Covers the steps before RunGuarded has a log to write to: finding the program file and
    // opening the log beside it.
    try {
        const std::filesystem::path exe = RunningProgramFile();
        FileLog log(exe.parent_path() / "driftsort.log", clock);
        return RunGuarded(log, [&] { return Run(exe, clock, log); });
    } catch (...) {
        // Not even the log could be made: nothing is left to report to.
        return 1;
    }
}
