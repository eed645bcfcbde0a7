// Program entry: the single-instance guard, then the results window and the
// message loop. This is the one place that builds the adapters.
#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>

#include "app/AppActions.h"
#include "app/FleetUpload.h"
#include "app/ProcessState.h"
#include "app/TerminationSignals.h"
#include "channel/CommandPoller.h"
#include "channel/ConversationItems.h"
#include "channel/dbus/DdeBusServer.h"
#include "common/Clock.h"
#include "common/DataFolder.h"
#include "common/FileLog.h"
#include "common/InstallationSettings.h"
#include "common/Log.h"
#include "common/PathText.h"
#include "host/Host.h"
#include "host/dbus/DBusWindows.h"
#include "host/dbus/WindowObject.h"
#include "host/qt/QtProcessLauncher.h"
#include "reports/PrintJobFollower.h"
#include "reports/ReportSettings.h"
#include "reports/posix/ModuleOutputs.h"
#include "reports/posix/OutputModuleLoader.h"
#include "shell/ApplicationWindow.h"
#include "shell/GuardedEntry.h"
#include "shell/ProgramNames.h"
#include "shell/SingleInstance.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/StartupSequence.h"
#include "shell/dbus/BusNameMutex.h"
#include "store/DatabaseConnections.h"
#include "store/ResultsDataset.h"
#include "ui/FormWindow.h"
#include "ui/TForm1.h"
#include "ui/qt/FormConnections.h"
#include "ui/qt/QtAppControl.h"
#include "ui/qt/QtBackgroundWork.h"
#include "ui/qt/QtTrayIcon.h"
#include "ui/qt/ResultsWindow.h"

using namespace driftsort;

namespace {

int RunProgram(QApplication& app, const std::filesystem::path& programFolder, const std::filesystem::path& exeFolder,
               const std::string& fileName, const Clock& clock, Log& log);

}  // namespace

int main(int argc, char** argv)
{
    // A station without a display still serves the channel.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program reads no command line, and Qt gets none either: an option
    // meant for Qt (-platform, -style, ...) must not stop or change it.
    char programName[] = "DriftSort";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : programName, nullptr};
    QApplication app(qtArgc, qtArgv);
    app.setQuitOnLastWindowClosed(false);

    const QFileInfo exe(QCoreApplication::applicationFilePath());
    const std::string fileName = exe.fileName().toStdString();
    // A package's program keeps each user's files in a data folder of its own.
    const InstallationPlace place = LocateInstallationFromEnvironment(exe.absolutePath().toStdString());
    MemoryLog placeLog;
    MakeDataFolder(place, placeLog);
    const std::filesystem::path exeFolder = place.folder;

    const SystemClock clock;
    FileLog log(exeFolder / "driftsort.log", clock);
    for (const auto& e : placeLog.Entries())
        log.Write(e.level, e.unit, e.message);
    const std::filesystem::path programFolder = PathFromUtf8(exe.absolutePath().toStdString());
    return RunGuarded(log, [&] { return RunProgram(app, programFolder, exeFolder, fileName, clock, log); });
}

namespace {

int RunProgram(QApplication& app, const std::filesystem::path& programFolder, const std::filesystem::path& exeFolder,
               const std::string& fileName, const Clock& clock, Log& log)
{
    const std::string title = ApplicationTitle(fileName);
    const std::string service = BusNameElement(ServiceName(fileName));
    const InstallationSettings settings = LoadInstallationSettings(exeFolder);
    for (const auto& w : settings.warnings)
        log.Warning("start-up", w);

    QDBusConnection bus = QDBusConnection::sessionBus();
    // The application window exists, with its title, before the check.
    OwnApplicationWindow own(title);
    BusNameMutex mutex(bus, log);
    const InstanceClaim claim = mutex.Acquire();
    if (claim == InstanceClaim::HeldByAnother) {
        DBusWindowLocator locator(bus);
        auto first = locator.Find("TApplication");
        try {
            BringFirstInstanceForward(title, {&own, first.get()});
        } catch (const std::exception& e) {
            log.Warning("single instance", e.what());
        }
        log.Info("single instance", "another instance runs; this one ends");
        return 0;
    }
    if (claim == InstanceClaim::Unavailable) log.Error("start-up", "running without the single-instance guard");

    DatabaseConnections connections(settings.dataPassword);
    connections.SetLog(log);
    ResultsDataset ADOQuery1(connections);
    ResultsWindow window(ADOQuery1);
    QtTrayIcon tray;
    QtAppControl control;
    TForm1 form(ADOQuery1, window, tray, control, log);
    FormConnections formConnections(window, tray, form);
    ApplicationWindow applicationWindow(own.Text(), form, log);

    ConversationItems items;
    QtProcessLauncher launcher;
    DBusWindowLocator locator(bus);
    Host host(settings.hostFolder, launcher, locator, log);
    ProcessState state;
    const ReportSettings reportSettings = LoadReportSettings(exeFolder);
    for (const auto& w : reportSettings.warnings)
        log.Warning("start-up", w);
    // Opened by the first report and the first list.
    const std::filesystem::path modules = programFolder / OutputModulesFolder;
    OutputModuleLoader officeModule(modules / OfficeModuleFile, exeFolder, log);
    OutputModuleLoader printModule(modules / PrintModuleFile, exeFolder, log);
    ModuleSpreadsheets office(officeModule);
    ModulePrinting printers(printModule);
    PrintJobFollower printFollower(printers, log);
    const OutputServices outputs{&office, &printers, &printers, reportSettings.deadline, &printFollower};
    QtBackgroundWork work;
    AppActions actions(settings, state, items, form, ADOQuery1, connections, host, control, clock, log, outputs, work);
    CommandPoller poller(items, actions, log);

    // On the bus before the start-up sequence, which starts the host's core
    // program: a host that connects at once finds the channel, whose items
    // read "0" until the poll runs.
    FormWindow formWindow(form, window);
    WindowObject formObject("TForm1", formWindow, bus, log);
    WindowObject applicationObject("TApplication", applicationWindow, bus, log);
    DdeBusServer dde(items, log);
    if (bus.isConnected()) {
        formObject.Register();
        applicationObject.Register();
        dde.Register(QString::fromStdString(service));
    } else {
        log.Error("start-up", "no session bus: running without the channel");
    }

    log.Info("start-up", "the start-up sequence runs");
    StartupContext startup{settings, state.params, state.ReportFolder, state.lists, form, window, ADOQuery1, host,
                           poller,   log};
    FormCreate(startup);

    // Log-off asks first; the answer is no, and the window hides.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [&form](QSessionManager& manager) {
        form.FormCloseQuery();
        if (manager.allowsInteraction()) manager.cancel();
    });

    // The kept runs go to the fleet server on a thread of their own.
    const auto fleet = StartFleetUpload(settings, log);
    if (fleet) actions.OnRunsKept([&fleet] { fleet->RunsChanged(); });

    QTimer Timer1;
    Timer1.setInterval(CommandPoller::IntervalMs);
    QObject::connect(&Timer1, &QTimer::timeout, [&poller] { poller.Timer1Timer(); });
    if (poller.Enabled()) Timer1.start();

    // SIGTERM, SIGINT and SIGHUP take the exit menu's path.
    TerminationSignals terminationSignals([&form](int) { form.N1Click(); });
    log.Info("start-up", "running as " + title);
    app.exec();

    Timer1.stop();
    if (fleet) fleet->Stop();
    mutex.Release();
    dde.Unregister();
    formObject.Unregister();
    applicationObject.Unregister();
    form.FormDestroy();
    log.Info("exit", "ended");
    return 0;
}

}  // namespace
