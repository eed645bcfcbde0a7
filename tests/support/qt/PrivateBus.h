#pragma once
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace driftsort::test {

// A private session bus for one test, so tests run side by side.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    const QString& Address() const { return address_; }
    // A new client connection to this bus.
    QDBusConnection Connect(const QString& name);
    // The environment of a process that is to use this bus.
    QProcessEnvironment Environment() const;

private:
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

}  // namespace driftsort::test
