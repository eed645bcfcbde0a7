/*
 * Declares a QObject whose public slots and Text property are exported over D-Bus, while plain
 * getters let the test read back what was recorded. Incoming calls are handled by the event loop,
 * so a test has to process events before it checks the records.
 */
#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <vector>

namespace driftsort::test {

// Stands in for the host's core window, window.TCoreForm: records what the
// program does to it.
class HostDouble : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "win.Window")
    Q_PROPERTY(QString Text READ Text)
public:
    struct Message {
        uint msg;
        qulonglong wparam;
        qlonglong lparam;
        QString titleWhenSent;
        // Counted from the constructor's clock_.start(), so it compares directly with
        // SinceStartMs().
        qint64 atMs;
    };

    HostDouble(QDBusConnection bus, QString title = "Ostervane core");
    ~HostDouble() override;

    QString Text() const { return title_; }
    const std::vector<Message>& Messages() const { return messages_; }
    const std::vector<QString>& Titles() const { return titles_; }
    qint64 SinceStartMs() const { return clock_.elapsed(); }
    void RefuseTitles() { refuseTitles_ = true; }  // SetText answers with an error

public Q_SLOTS:
    void SetText(const QString& text);
    qlonglong SendMessage(uint msg, qulonglong wparam, qlonglong lparam);

private:
    QDBusConnection bus_;
    QString title_;
    std::vector<Message> messages_;
    // Holds accepted titles only; the one given to the constructor is not among them.
    std::vector<QString> titles_;
    QElapsedTimer clock_;
    bool refuseTitles_ = false;
};

}  // namespace driftsort::test
