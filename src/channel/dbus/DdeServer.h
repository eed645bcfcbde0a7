#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <string>

namespace driftsort {

class ConversationItems;
class Log;

// Serves the conversation items on the session bus as object /dde.
//
// Advise updates are unicast signals, which the bus queues for a receiver
// that does not read, and counts against this program: enough of them and
// the bus stops reading from the program, so that no client gets an answer.
// So each link holder is sent only a bounded amount that it has not been
// seen to read (a Peer.Ping after the updates comes back once it has read
// them); beyond that only the newest value of each item is kept for it, and
// a holder that does not answer within PingTimeoutMs loses its links.
class DdeServer : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* NotProcessedError = "dde.Error.NotProcessed";
    static constexpr qint64 MaxUnreadBytes = 256 * 1024;
    static constexpr int PingTimeoutMs = 10000;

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
    struct Holder {
        quint64 generation = 0;  // tells a ping of an earlier holder of the same name apart
        QSet<QString> items;     // its links
        QSet<QString> owed;      // changed while it was behind; sent with their newest value
        qint64 unread = 0;       // bytes sent that it has not been seen to read
        bool pinging = false;
    };

    void NotProcessed(const QString& what);
    void SendAdvise(const std::string& item);
    void Deliver(const QString& client, Holder& holder, const QString& item);
    void Ping(const QString& client, Holder& holder);
    void PingAnswered(const QString& client, quint64 generation, qint64 covered, const QDBusError& error);
    void Drop(const QString& client);
    void ClientLeft(const QString& client);

    ConversationItems& items_;
    QDBusConnection bus_;
    Log& log_;
    QString busName_;
    QHash<QString, Holder> holders_;  // unique name -> its advise links
    quint64 generations_ = 0;
    QDBusServiceWatcher watcher_;
};

}  // namespace driftsort
