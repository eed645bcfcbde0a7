#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct DBusConnection;
struct DBusMessage;

namespace driftsort::bench {

// A client of the channel on a connection of its own (libdbus, one thread,
// no event loop of its own), so that it sees each message when it arrives:
// the host's view of the program, timed from outside.
class BusProbe {
public:
    using Clock = std::chrono::steady_clock;

    explicit BusProbe(std::string busName);  // dde.<service>
    ~BusProbe();
    BusProbe(const BusProbe&) = delete;
    BusProbe& operator=(const BusProbe&) = delete;

    void Poke(const std::string& item, const std::string& text);
    void StartAdvise(const std::string& item);

    // One poll tick that takes a batch, as the bus sees it: the program is
    // pinged (org.freedesktop.DBus.Peer.Ping), each ping sent when the last
    // was answered, so that it answers at once while it waits and not at
    // all while a tick runs. start: the last answer before it went quiet;
    // acknowledged: the "0" of shua; end: the first answer after it.
    struct Tick {
        Clock::time_point start, acknowledged, end;
    };
    enum class Outcome { Timed, TooLate, NotTaken };
    struct Timing {
        Outcome outcome = Outcome::NotTaken;
        Tick tick;
    };
    // Pings from now until the tick has ended or timeout has passed. TooLate:
    // the "0" came before an answer it could be told from (the tick began
    // before the pings, or this process did not read in time); NotTaken: no
    // "0" within timeout.
    Timing TimeTick(Clock::duration timeout);

    // For the connection's filter: a DBusHandlerResult.
    int OnMessage(DBusMessage* message);

private:
    DBusMessage* Call(const char* method, const std::string& a, const std::string& b, const std::string* c,
                      const std::string* d);
    void SendPing();
    void DispatchAll();

    DBusConnection* bus_ = nullptr;
    std::string busName_;

    bool measuring_ = false;
    std::uint32_t pingSerial_ = 0;
    std::uint64_t reads_ = 0;  // read_write rounds, to tell answers read together
    std::optional<Clock::time_point> answered_, acknowledged_, ended_;
    std::uint64_t answeredInRead_ = 0;
    bool tooLate_ = false;
    std::string failure_;
};

}  // namespace driftsort::bench
