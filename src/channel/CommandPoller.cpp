#include "channel/CommandPoller.h"

#include <exception>
#include <string>

#include "channel/BatchIngestion.h"
#include "channel/CommandActions.h"
#include "channel/ConversationItems.h"
#include "common/Log.h"
#include "common/Verdicts.h"

namespace driftsort {

CommandPoller::CommandPoller(ConversationItems& items, CommandActions& actions, Log& log)
    : items_(items), actions_(actions), log_(log)
{
}

void CommandPoller::Timer1Timer()
{
    // An action that serves the channel while it works lets the timer fire
    // again: a tick never starts inside a tick, and a code poked meanwhile is
    // taken by this tick's later checks or by the next tick.
    if (!enabled_ || ticking_) return;
    ticking_ = true;
    struct EndOfTick {
        bool& ticking;
        ~EndOfTick() { ticking = false; }
    } endOfTick{ticking_};
    std::string unit = "poll";
    try {
        for (char code = '1'; code <= '8'; ++code) {
            if (items_.Text("shua") != std::string(1, code)) continue;
            unit = std::string("command ") + code;
            // The host takes "0" as "stored": for a batch it comes only once
            // the readings are on disk, or the batch has failed.
            if (code == '1') {
                if (!RunBatch()) return;
                continue;
            }
            items_.SetText("shua", "0");
            if (!RunCode(code)) return;
        }
    } catch (const NotAvailable& e) {
        log_.Warning(unit, std::string("consumed without effect: ") + e.what());
    } catch (const std::exception& e) {
        log_.Error(unit, e.what());
    } catch (...) {
        log_.Error(unit, "unknown failure");
    }
}

namespace {

// Puts shua back to "0" however the batch ends, so that a failing batch is
// never taken again; a code poked while it ran is left for the later checks.
class BatchDone {
public:
    explicit BatchDone(ConversationItems& items) : items_(items) {}
    ~BatchDone()
    {
        try {
            AcknowledgeBatch(items_);
        } catch (...) {
            // Nothing may leave a destructor; the item keeps its text.
        }
    }
    BatchDone(const BatchDone&) = delete;
    BatchDone& operator=(const BatchDone&) = delete;

private:
    ConversationItems& items_;
};

}  // namespace

bool CommandPoller::RunBatch()
{
    BatchDone done(items_);
    auto empty = [](const std::string& t) { return t.empty() || t == "0"; };
    if (empty(items_.Text("ddd")) || empty(items_.Text("sss"))) {
        log_.Warning("command 1", "ddd or sss holds no list; nothing stored");
        return false;
    }
    actions_.IngestBatch();
    return true;
}

bool CommandPoller::RunCode(char code)
{
    switch (code) {
    case '2': actions_.ResetDatabase(); break;
    case '3':
        actions_.ReopenResults();
        actions_.ShowResults();
        break;
    case '4': actions_.HideResults(); break;
    case '5': actions_.ExportDailyReport(); break;
    case '6': actions_.PrintComponentList(FailVerdict); break;
    case '7': actions_.PrintComponentList(PassVerdict); break;
    case '8': ShutDown(); break;
    }
    return true;
}

void CommandPoller::ShutDown()
{
    actions_.Wait(1000);
    try {
        actions_.ReleaseResults();
    } catch (const std::exception& e) {
        log_.Warning("command 8", std::string("releasing the results: ") + e.what());
    }
    // The program ends even when the host cannot be told.
    try {
        actions_.NotifyHostShutdown();
    } catch (const std::exception& e) {
        log_.Error("command 8", std::string("signalling the host: ") + e.what());
    }
    actions_.Wait(1000);
    actions_.RequestTermination();
}

}  // namespace driftsort
