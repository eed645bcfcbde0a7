#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace driftsort {

// SIGTERM, SIGINT and SIGHUP end the program the way its exit menu does:
// the handler only writes the signal's number into a socket, and the event
// loop calls onTerminate, so that the results are released, the database
// closed and the tray icon removed on the GUI thread. One instance per
// process; the default actions come back when it goes.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void(int signal)> onTerminate, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the signals could not be taken over; they then keep their
    // default action (the program ends at once).
    bool Installed() const { return installed_; }

private:
    void Arrived();

    std::function<void(int)> onTerminate_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

}  // namespace driftsort
