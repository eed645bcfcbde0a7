// Program entry: the single-instance guard, then the results window and the
// message loop. This is the one place that builds the adapters.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>

#include "app/AppActions.h"
#include "channel/CommandPoller.h"
#include "channel/ConversationItems.h"
#include "channel/dbus/DdeServer.h"
#include "common/InstallationSettings.h"
#include "common/Log.h"
#include "host/Host.h"
#include "host/dbus/DBusWindows.h"
#include "host/dbus/WindowObject.h"
#include "host/qt/QtProcessLauncher.h"
#include "shell/ProgramNames.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/StartupSequence.h"
#include "store/DatabaseConnections.h"
#include "store/ResultsDataset.h"
#include "ui/TForm1.h"
#include "ui/qt/QtTrayIcon.h"
#include "ui/qt/ResultsWindow.h"

using namespace driftsort;

namespace {

// The second instance's own application window, never on the bus.
class LocalWindow final : public TopLevelWindow {
public:
    explicit LocalWindow(ApplicationWindow& w) : w_(w) {}
    std::string Text() const override { return w_.Text(); }
    void SetText(const std::string& text) override { w_.SetText(text); }
    void SetForeground() override {}
    bool IsIconic() const override { return false; }
    void Restore() override {}
    void BringToTop() override {}

private:
    ApplicationWindow& w_;
};

const QString MutexBusName = QString("mutex.") + MutexName;

bool OwnMutex(QDBusConnection& bus, Log& log)
{
    if (!bus.isConnected()) {
        log.Error("start-up", "no session bus: " + bus.lastError().message().toStdString() +
                                  "; running without the channel or the single-instance guard");
        return true;
    }
    auto reply = bus.interface()->registerService(MutexBusName, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        log.Error("start-up",
                  "cannot ask for " + MutexBusName.toStdString() + ": " + reply.error().message().toStdString());
        return true;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

}  // namespace

int main(int argc, char** argv)
{
    // A station without a display still serves the channel.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    const QFileInfo exe(QCoreApplication::applicationFilePath());
    const std::string fileName = exe.fileName().toStdString();
    const std::filesystem::path exeFolder = exe.absolutePath().toStdString();
    const std::string title = ApplicationTitle(fileName);
    const std::string service = BusNameElement(ServiceName(fileName));

    FileLog log(exeFolder / "driftsort.log");
    const InstallationSettings settings = LoadInstallationSettings(exeFolder);
    for (const auto& w : settings.warnings)
        log.Warning("start-up", w);

    QDBusConnection bus = QDBusConnection::sessionBus();
    ApplicationWindow applicationWindow(title, nullptr, log);

    if (!OwnMutex(bus, log)) {
        DBusWindowLocator locator(bus);
        LocalWindow own(applicationWindow);
        auto first = locator.Find("TApplication");
        try {
            BringFirstInstanceForward(title, {&own, first.get()});
        } catch (const std::exception& e) {
            log.Warning("single instance", e.what());
        }
        log.Info("single instance", "another instance runs; this one ends");
        return 0;
    }

    DatabaseConnections connections(settings.dataPassword);
    ResultsDataset ADOQuery1(connections);
    ResultsWindow window(ADOQuery1);
    QtTrayIcon tray;
    QtAppControl control;
    TForm1 form(ADOQuery1, window, tray, control, log);
    window.SetForm(&form);
    tray.SetForm(&form);
    applicationWindow.SetForm(&form);

    ConversationItems items;
    QtProcessLauncher launcher;
    DBusWindowLocator locator(bus);
    Host host(settings.hostFolder, launcher, locator, log);
    ProcessState state;
    AppActions actions(settings, state, items, form, ADOQuery1, connections, host, control, log);
    CommandPoller poller(items, actions, log);

    StartupContext startup{settings, state.params, state.ReportFolder, state.lists, form, window, ADOQuery1, host,
                           poller,   log};
    FormCreate(startup);

    FormWindow formWindow(form, window);
    WindowObject formObject("TForm1", formWindow, bus, log);
    WindowObject applicationObject("TApplication", applicationWindow, bus, log);
    DdeServer dde(items, bus, log);
    if (bus.isConnected()) {
        formObject.Register();
        applicationObject.Register();
        dde.Register(QString::fromStdString(service));
    }

    // Log-off asks first; the answer is no, and the window hides.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [&form](QSessionManager& manager) {
        form.FormCloseQuery();
        if (manager.allowsInteraction()) manager.cancel();
    });

    QTimer Timer1;
    Timer1.setInterval(CommandPoller::IntervalMs);
    QObject::connect(&Timer1, &QTimer::timeout, [&poller] { poller.Timer1Timer(); });
    if (poller.Enabled()) Timer1.start();

    log.Info("start-up", "running as " + title);
    app.exec();

    Timer1.stop();
    if (bus.isConnected()) bus.interface()->unregisterService(MutexBusName);
    dde.Unregister();
    formObject.Unregister();
    applicationObject.Unregister();
    form.FormDestroy();
    log.Info("exit", "ended");
    return 0;
}
