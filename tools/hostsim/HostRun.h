#pragma once
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostPlay.h"
#include "SimulatedRun.h"

// Plays a test run over the channel the way the host does.
class HostRun : public QObject, public HostChannel {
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
    bool Poke(const std::string& item, const std::string& text, std::string& error) override;
    bool Command(const std::string& code, std::string& error, int timeoutMs) override;

    QDBusConnection bus_;
    QString busName_;
    const SimulatedRun& run_;
    QString lastShua_;
    int resets_ = 0;
};
