/*
 * Carries the simulated host's pokes over the session bus and learns from advise signals when a
 * command was taken. Play subscribes, starts the link and hands over to PlayRun, which calls back
 * into Poke and Command; Advise and Command share the counter of resets.
 */
#include "HostRun.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>

// Keeps a reference to run, which has to outlive this object.
HostRun::HostRun(QDBusConnection bus, QString service, const SimulatedRun& run)
    : bus_(bus), busName_("dde." + service), run_(run)
{
}

void HostRun::Advise(const QString&, const QString& item, const QString& data)
{
    if (item != "shua") return;
    // Keeps the first line only, so "0\r\n" compares as "0".
    lastShua_ = data.section("\r\n", 0, 0);
    if (lastShua_ == "0") ++resets_;
}

bool HostRun::Call(const QString& method, const QList<QVariant>& args, std::string& error)
{
    auto msg = QDBusMessage::createMethodCall(busName_, "/dde", "dde.Server", method);
    msg.setArguments(args);
    auto reply = bus_.call(msg, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        error =
            method.toStdString() + ": " + reply.errorName().toStdString() + " " + reply.errorMessage().toStdString();
        return false;
    }
    return true;
}

bool HostRun::Poke(const std::string& item, const std::string& text, std::string& error)
{
    return Call("Poke", {QString("ff"), QString::fromStdString(item), QString("CF_TEXT"), QString::fromStdString(text)},
                error);
}

bool HostRun::Command(const std::string& code, std::string& error, int timeoutMs)
{
    // Read before the poke so a quick reset still counts. The text alone wouldn't do, as it may
    // still be "0" from the command before.
    const int before = resets_;
    if (!Poke("shua", code + "\r\n", error)) return false;
    QElapsedTimer t;
    t.start();
    while (resets_ == before) {
        if (t.elapsed() > timeoutMs) {
            error = "command " + code + " was not taken within " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        // Advise runs from the event loop; without this call resets_ would stay as it is until the
        // time-out.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool HostRun::Play(const std::vector<std::string>& afterwards, const std::function<void(int, int)>& progress,
                   std::string& error, int timeoutMs)
{
    // Listening starts before the link does, so its first update isn't missed.
    if (!bus_.connect(busName_, "/dde", "dde.Server", "Advise", this, SLOT(Advise(QString, QString, QString)))) {
        error = "cannot listen to the advise link";
        return false;
    }
    if (!Call("StartAdvise", {QString("ff"), QString("shua"), QString("CF_TEXT")}, error)) return false;
    return PlayRun(run_, *this, afterwards, progress, error, timeoutMs);
}
