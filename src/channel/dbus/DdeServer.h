#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

namespace driftsort {

class ConversationItems;
class Log;

// Serves the conversation items on the session bus as object /dde.
class DdeServer : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* NotProcessedError = "dde.Error.NotProcessed";

    DdeServer(ConversationItems& items, QDBusConnection bus, Log& log, QObject* parent = nullptr);
    // Drops the advise sink it gave the items, which may outlive it.
    ~DdeServer() override;

    // Registers /dde and the name dde.<service>; false (logged) on failure.
    bool Register(const QString& service);
    void Unregister();

public Q_SLOTS:
    void Poke(const QString& topic, const QString& item, const QString& format, const QString& data);
    QString Request(const QString& topic, const QString& item, const QString& format);
    void Execute(const QString& topic, const QString& command);
    void StartAdvise(const QString& topic, const QString& item, const QString& format);
    void StopAdvise(const QString& topic, const QString& item);

private:
    void NotProcessed(const QString& what);
    void SendAdvise(const std::string& item, const std::string& data);
    void ClientLeft(const QString& client);

    ConversationItems& items_;
    QDBusConnection bus_;
    Log& log_;
    QString busName_;
    QMap<QString, QSet<QString>> links_;  // item -> unique names of link holders
    QDBusServiceWatcher watcher_;
};

}  // namespace driftsort
