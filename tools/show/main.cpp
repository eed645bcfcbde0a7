// Shows the results window of the DriftSort that runs in this session, and
// starts the DriftSort beside this tool first when none runs. The program
// reads no command line, and a second start of it leaves a hidden window
// hidden; so the window is shown the way a click on the notification-area
// icon shows it: by the tray icon's message to the TForm1 window.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QProcess>
#include <QTimer>
#include <exception>
#include <iostream>

#include "common/ProgramFile.h"
#include "host/WindowMessages.h"
#include "host/dbus/DBusWindows.h"

using namespace driftsort;

namespace {

constexpr const char* FormClass = "TForm1";

int Usage(int code)
{
    std::cerr << "usage: driftsort-show [--timeout SECONDS]\n"
                 "  shows the results window of the running DriftSort; when none runs, starts the\n"
                 "  DriftSort beside this tool and waits up to SECONDS (default 30) for its window.\n";
    return code;
}

int Fail(const std::string& why)
{
    std::cerr << "driftsort-show: " << why << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int timeoutSeconds = 30;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == "--timeout" && i + 1 < args.size() && (timeoutSeconds = args[++i].toInt(&ok), ok) &&
            timeoutSeconds > 0)
            continue;
        return Usage(args[i] == "--help" || args[i] == "-h" ? 0 : 2);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Fail("no session bus: " + bus.lastError().message().toStdString());
    const QString name = QString("window.") + FormClass;
    try {
        // Watched before it is looked for, so that a window that comes meanwhile is not missed.
        QDBusServiceWatcher watcher(name, bus, QDBusServiceWatcher::WatchForRegistration);
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &app, &QCoreApplication::quit);
        DBusWindowLocator locator(bus);
        auto form = locator.Find(FormClass);
        if (!form) {
            const QString program = QString::fromStdString((RunningProgramFile().parent_path() / "DriftSort").string());
            if (!QProcess::startDetached(program, {}, QDir::homePath()))
                return Fail("cannot start " + program.toStdString());
            QTimer::singleShot(timeoutSeconds * 1000, &app, &QCoreApplication::quit);
            if (!locator.Find(FormClass)) app.exec();
            form = locator.Find(FormClass);
            if (!form)
                return Fail(program.toStdString() + " shows no results window after " + std::to_string(timeoutSeconds) +
                            " s; its log is driftsort.log in its data folder");
        }
        form->SendMessage(WindowMessage::TrayCallback, 0, MouseEvent::LeftButtonDown);
        return 0;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
