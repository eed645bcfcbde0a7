#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The readings of one simulated run: repeatable from its seed.
struct SimulatedRun {
    int components = 768;
    double limit = 11.2;
    std::vector<double> room, low, high;  // index 0 is component 1

    static SimulatedRun Make(std::uint64_t seed, int components, double limit);
    std::string ReadingText(int temperatureIndex, int component) const;  // 0 room, 1 low, 2 high
};

// Plays a test run over the channel the way the host does.
class HostRun : public QObject {
    Q_OBJECT
public:
    HostRun(QDBusConnection bus, QString service, const SimulatedRun& run);

    // Progress: done and total commands. False with a message on failure.
    bool Play(const std::vector<std::string>& afterwards, const std::function<void(int, int)>& progress,
              std::string& error, int timeoutMs = 30000);

public Q_SLOTS:
    void Advise(const QString& topic, const QString& item, const QString& data);

private:
    bool Call(const QString& method, const QList<QVariant>& args, std::string& error);
    bool Command(const QString& code, std::string& error, int timeoutMs);

    QDBusConnection bus_;
    QString busName_;
    const SimulatedRun& run_;
    QString lastShua_;
    int resets_ = 0;
};
