#include "HostRun.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QThread>
#include <cmath>

#include "common/NumberText.h"

namespace {

// splitmix64: the same numbers on every platform and library.
struct Random {
    std::uint64_t state;
    std::uint64_t Next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * double(Next() >> 11) / double(1ull << 53); }
};

double Hundredths(double v) { return double(std::llround(v * 100)) / 100; }

}  // namespace

SimulatedRun SimulatedRun::Make(std::uint64_t seed, int components, double limit)
{
    SimulatedRun r;
    r.components = components;
    r.limit = limit;
    Random rnd{seed};
    for (int i = 0; i < components; ++i) {
        const double room = Hundredths(rnd.Uniform(-2000, 2000));
        double low = room + rnd.Uniform(-0.8, 0.8) * limit;
        double high = room + rnd.Uniform(-0.8, 0.8) * limit;
        const double kind = rnd.Uniform(0, 1);
        if (kind < 0.04)
            low = room + (rnd.Uniform(0, 1) < 0.5 ? -1 : 1) * limit * rnd.Uniform(1.2, 3);  // drifts too far
        else if (kind < 0.07)
            high = room + (rnd.Uniform(0, 1) < 0.5 ? -1 : 1) * limit * rnd.Uniform(1.2, 3);
        else if (kind < 0.08)
            high = 8000 + rnd.Uniform(0, 500);  // an open contact reads beyond the range
        r.room.push_back(room);
        r.low.push_back(Hundredths(low));
        r.high.push_back(Hundredths(high));
    }
    return r;
}

std::string SimulatedRun::ReadingText(int t, int component) const
{
    const auto& v = t == 0 ? room : t == 1 ? low : high;
    return driftsort::NumberText(v[component - 1]);
}

HostRun::HostRun(QDBusConnection bus, QString service, const SimulatedRun& run)
    : bus_(bus), busName_("dde." + service), run_(run)
{
}

void HostRun::Advise(const QString&, const QString& item, const QString& data)
{
    if (item != "shua") return;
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

// Pokes a code and waits until the program has taken it (shua back at "0").
bool HostRun::Command(const QString& code, std::string& error, int timeoutMs)
{
    const int before = resets_;
    if (!Call("Poke", {QString("ff"), QString("shua"), QString("CF_TEXT"), code + "\r\n"}, error)) return false;
    QElapsedTimer t;
    t.start();
    while (resets_ == before) {
        if (t.elapsed() > timeoutMs) {
            error = "command " + code.toStdString() + " was not taken within " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool HostRun::Play(const std::vector<std::string>& afterwards, const std::function<void(int, int)>& progress,
                   std::string& error, int timeoutMs)
{
    if (!bus_.connect(busName_, "/dde", "dde.Server", "Advise", this, SLOT(Advise(QString, QString, QString)))) {
        error = "cannot listen to the advise link";
        return false;
    }
    if (!Call("StartAdvise", {QString("ff"), QString("shua"), QString("CF_TEXT")}, error)) return false;
    const QString params =
        QString("%1,%2,25,-45,85").arg(run_.components).arg(QString::fromStdString(driftsort::NumberText(run_.limit)));
    if (!Call("Poke", {QString("ff"), QString("sss"), QString("CF_TEXT"), params}, error)) return false;
    const int batches = (run_.components + 15) / 16;
    const int total = 3 * batches + int(afterwards.size());
    int done = 0;
    const char* tags[] = {"25", "45", "85"};
    for (int t = 0; t < 3; ++t) {
        for (int g = 1; g <= batches; ++g) {
            QString list = QString("%1,%2").arg(tags[t]).arg(g);
            for (int k = 16 * g - 15; k <= 16 * g; ++k)
                list += "," + QString::fromStdString(k <= run_.components ? run_.ReadingText(t, k) : std::string("0"));
            if (!Call("Poke", {QString("ff"), QString("ddd"), QString("CF_TEXT"), list}, error)) return false;
            if (!Command("1", error, timeoutMs)) return false;
            progress(++done, total);
        }
    }
    for (const auto& code : afterwards) {
        if (!Command(QString::fromStdString(code), error, timeoutMs)) return false;
        progress(++done, total);
    }
    return true;
}
