#pragma once

namespace driftsort {

class CommandActions;
class ConversationItems;
class Log;

// The body of the 500 ms poll: reads shua afresh before each check, resets
// it to "0" before acting (a batch, code 1: once it is stored or has
// failed), and contains every failure of a tick. A tick called while one runs
// returns at once.
class CommandPoller {
public:
    static constexpr int IntervalMs = 500;

    CommandPoller(ConversationItems& items, CommandActions& actions, Log& log);

    void Timer1Timer();

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

private:
    // False when the tick must end here.
    bool RunCode(char code);
    bool RunBatch();
    void ShutDown();

    ConversationItems& items_;
    CommandActions& actions_;
    Log& log_;
    bool enabled_ = true;  // enabled by design until start-up decides
    bool ticking_ = false;
};

}  // namespace driftsort
