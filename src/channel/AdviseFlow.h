#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace driftsort {

class Log;

// What a channel does for the advise flow control. It may call back into the
// flow control from inside these calls; the flow control allows for that.
class AdvisePort {
public:
    virtual ~AdvisePort() = default;
    // The bytes that an update of the item costs a holder now.
    virtual std::int64_t Cost(const std::string& item) = 0;
    // Sends the item's current value to the holder alone; false (logged by
    // the channel) when it was not sent.
    virtual bool Send(const std::string& holder, const std::string& item) = 0;
    // Asks the holder for an answer that comes after it has taken what it was
    // sent before. The channel reports the answer with Answered, or its
    // absence after AdviseFlow::PingTimeoutMs with NotAnswered, naming this
    // ping. False when the question could not be sent.
    virtual bool Ping(const std::string& holder, std::uint64_t ping) = 0;
};

// The advise links of a channel, and how much each holder is sent. A client
// that holds links and stops taking its updates must not make the program
// queue them without bound: each holder is sent at most MaxUnreadBytes that
// it has not been seen to take (a ping after the updates is answered once it
// has taken them), beyond that the changed items are owed to it and only
// their newest value is sent once it answers, and a holder that does not
// answer within PingTimeoutMs loses its links (logged).
class AdviseFlow {
public:
    static constexpr std::int64_t MaxUnreadBytes = 256 * 1024;
    static constexpr int PingTimeoutMs = 10000;

    AdviseFlow(AdvisePort& port, Log& log);
    AdviseFlow(const AdviseFlow&) = delete;
    AdviseFlow& operator=(const AdviseFlow&) = delete;

    // True when the holder had no link before.
    bool Link(const std::string& holder, const std::string& item);
    // True when that was the holder's last link: the holder is gone.
    bool Unlink(const std::string& holder, const std::string& item);
    // The item has a new value: sent now to every holder of a link on it
    // that is not too far behind, owed to the others.
    void Changed(const std::string& item);
    void Answered(const std::string& holder, std::uint64_t ping);
    // True when the holder lost its links by it.
    bool NotAnswered(const std::string& holder, std::uint64_t ping);
    // The holder has left the channel; true when it held links.
    bool Gone(const std::string& holder);
    void Clear();

    bool Holds(const std::string& holder) const { return holders_.count(holder) != 0; }
    bool HoldsLink(const std::string& holder, const std::string& item) const;
    // Bytes sent to the holder that it has not been seen to take.
    std::int64_t Unread(const std::string& holder) const;

private:
    struct Holder {
        std::uint64_t generation = 0;  // tells a holder from an earlier one of the same name
        std::set<std::string> items;   // its links
        std::set<std::string> owed;    // changed while it was behind
        std::int64_t unread = 0;
        std::uint64_t ping = 0;    // the ping under way, 0 when none
        std::int64_t covered = 0;  // what was unread when it was sent
    };

    Holder* Find(const std::string& holder, std::uint64_t generation);
    void Deliver(const std::string& holder, std::uint64_t generation, const std::string& item);
    void StartPing(const std::string& holder, std::uint64_t generation);

    AdvisePort& port_;
    Log& log_;
    std::map<std::string, Holder> holders_;
    std::uint64_t generations_ = 0;
    std::uint64_t pings_ = 0;
};

}  // namespace driftsort
