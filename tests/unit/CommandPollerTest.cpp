#include "channel/CommandPoller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "channel/CommandActions.h"
#include "channel/ConversationItems.h"
#include "common/Log.h"
#include "common/Verdicts.h"

using namespace driftsort;

namespace {

// Records the actions in order, with what shua read when each ran.
class RecordingActions final : public CommandActions {
public:
    explicit RecordingActions(ConversationItems& items) : items_(items) {}
    std::vector<std::string> calls;
    std::string failOn;                    // this action throws
    std::string pokeDuring;                // this action pokes shua ...
    std::string pokedCode;                 // ... with this code
    std::function<void()> whileReporting;  // what the event loop does while the report works

    void Did(const std::string& name)
    {
        calls.push_back(name + "(" + items_.Text("shua") + ")");
        if (name == pokeDuring) items_.Poke("ff", "shua", "CF_TEXT", pokedCode);
        if (name == "report" && whileReporting) whileReporting();
        if (name == failOn) throw std::runtime_error(name + " failed");
    }
    void IngestBatch() override { Did("ingest"); }
    void ResetDatabase() override { Did("reset"); }
    void ReopenResults() override { Did("reopen"); }
    void ShowResults() override { Did("show"); }
    void HideResults() override { Did("hide"); }
    void ExportDailyReport() override { Did("report"); }
    void PrintComponentList(const std::string& verdict) override { Did("print " + verdict); }
    void ReleaseResults() override { Did("release"); }
    void NotifyHostShutdown() override { Did("notify"); }
    void Wait(int ms) override { Did("wait " + std::to_string(ms)); }
    void RequestTermination() override { Did("terminate"); }

private:
    ConversationItems& items_;
};

// The order of the members matters: actions and poller are built from items and log, which must
// exist before them.
struct Poll {
    ConversationItems items;
    RecordingActions actions{items};
    MemoryLog log;
    CommandPoller poller{items, actions, log};
    // The lists are poked before the code, so they are in place when the tick reads shua. The
    // defaults are filled lists, which let code 1 through.
    void Tick(const std::string& shua, const std::string& ddd = "25,1", const std::string& sss = "768,11.2,25,-45,85")
    {
        items.Poke("ff", "ddd", "CF_TEXT", ddd);
        items.Poke("ff", "sss", "CF_TEXT", sss);
        items.Poke("ff", "shua", "CF_TEXT", shua);
        poller.Timer1Timer();
    }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(CommandPollerTest, EachCodeButABatchIsResetBeforeItsAction)
{
    struct Case {
        std::string shua;
        Calls calls;
    };
    const Case cases[] = {
        {"1", {"ingest(1)"}},  // a batch: "0" only once it is stored
        {"2", {"reset(0)"}},
        {"3", {"reopen(0)", "show(0)"}},
        {"4", {"hide(0)"}},
        {"5", {"report(0)"}},
        {"6", {"print " + std::string(FailVerdict) + "(0)"}},
        {"7", {"print " + std::string(PassVerdict) + "(0)"}},
        {"8", {"wait 1000(0)", "release(0)", "notify(0)", "wait 1000(0)", "terminate(0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shua);
        Poll p;
        p.Tick(c.shua);
        EXPECT_EQ(p.actions.calls, c.calls);
        EXPECT_EQ(p.items.Text("shua"), "0");
    }
}

// Codes are compared as they stand: blanks, a leading zero or a full-width digit make a different
// text, which is neither run nor reset.
TEST(CommandPollerTest, AnythingElseIsLeftInPlace)
{
    for (const char* code : {"9", " 1", "01", "1 ", "0", "", "８"}) {
        SCOPED_TRACE(code);
        Poll p;
        p.Tick(code);
        EXPECT_TRUE(p.actions.calls.empty());
        EXPECT_EQ(p.items.Text("shua"), code);
    }
}

// A list that is "0" or empty counts as missing. The code is used up all the same: shua goes to
// "0" without an ingest.
TEST(CommandPollerTest, CodeOneNeedsBothLists)
{
    struct Case {
        std::string ddd, sss;
        bool stored;
    };
    const Case cases[] = {
        {"0", "768", false}, {"", "768", false}, {"25,1", "0", false}, {"25,1", "", false}, {"25,1", "768", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ddd + " / " + c.sss);
        Poll p;
        p.Tick("1", c.ddd, c.sss);
        EXPECT_EQ(p.actions.calls, c.stored ? Calls{"ingest(1)"} : Calls{});
        EXPECT_EQ(p.items.Text("shua"), "0");
    }
}

// The reset after a batch must not wipe out a code that arrived while the batch ran: "4" poked
// during ingest survives and leads to hide(0). One tick goes through the codes in rising order, so
// a higher code is still met.
TEST(CommandPollerTest, ACodePokedDuringAnActionRunsLaterInTheSameTick)
{
    Poll p;
    p.actions.pokeDuring = "ingest";
    p.actions.pokedCode = "4";
    p.Tick("1");
    EXPECT_EQ(p.actions.calls, (Calls{"ingest(1)", "hide(0)"}));
    EXPECT_EQ(p.items.Text("shua"), "0");
    // A lower code poked during a higher one waits for the next tick.
    Poll q;
    q.actions.pokeDuring = "hide";
    q.actions.pokedCode = "2";
    q.Tick("4");
    EXPECT_EQ(q.actions.calls, (Calls{"hide(0)"}));
    EXPECT_EQ(q.items.Text("shua"), "2");
    // The timer method is called without Tick, which would poke shua again and hide the "2" left
    // there.
    q.poller.Timer1Timer();
    EXPECT_EQ(q.actions.calls.back(), "reset(0)");
}

// The report serves the channel while it works, and the timer fires on: the
// tick that comes meanwhile does nothing, and the code poked meanwhile is
// taken once the report is over.
TEST(CommandPollerTest, NoTickStartsWhileAnActionOfATickRuns)
{
    Poll p;
    p.actions.whileReporting = [&p] {
        p.items.Poke("ff", "shua", "CF_TEXT", "3");
        p.poller.Timer1Timer();
        p.poller.Timer1Timer();
        EXPECT_EQ(p.items.Text("shua"), "3");  // untouched by the ticks inside
    };
    p.Tick("5");
    EXPECT_EQ(p.actions.calls, Calls{"report(0)"});
    EXPECT_EQ(p.items.Text("shua"), "3");  // a lower code: the next tick's
    p.poller.Timer1Timer();
    EXPECT_EQ(p.actions.calls, (Calls{"report(0)", "reopen(0)", "show(0)"}));
    // A failing action ends its tick; the next tick runs.
    p.actions.failOn = "hide";
    p.Tick("4");
    p.Tick("4");
    EXPECT_EQ(p.actions.calls.back(), "hide(0)");
    EXPECT_EQ(std::count(p.actions.calls.begin(), p.actions.calls.end(), "hide(0)"), 2);
}

// The code is reset before reopen runs, so after the throw shua already reads "0" and the second
// tick finds nothing to do.
TEST(CommandPollerTest, AFailureEndsTheTickIsLoggedAndIsNotRetried)
{
    Poll p;
    p.actions.failOn = "reopen";
    p.Tick("3");
    EXPECT_EQ(p.actions.calls, (Calls{"reopen(0)"}));  // not shown
    EXPECT_EQ(p.items.Text("shua"), "0");
    EXPECT_TRUE(p.log.Contains("command 3", "reopen failed"));
    p.poller.Timer1Timer();
    EXPECT_EQ(p.actions.calls.size(), 1u);
}

// What the host sees of shua while and after a batch is stored: "1" until
// the batch is done, then "0", also when the batch fails; a failed batch is
// logged and not taken again.
TEST(CommandPollerTest, ABatchIsAcknowledgedOnlyOnceItIsDone)
{
    struct Case {
        const char* name;
        bool fails;
    };
    for (const Case c : {Case{"stored", false}, Case{"failing", true}}) {
        SCOPED_TRACE(c.name);
        Poll p;
        std::vector<std::string> seen;
        // Set before the tick, so the sink also sees the host's own poke of "1". The data is cut
        // at the first '\r' to leave the bare code.
        p.items.SetAdviseSink([&](const std::string& item, const std::string& data) {
            if (item == "shua") seen.push_back(data.substr(0, data.find('\r')));
        });
        if (c.fails) p.actions.failOn = "ingest";
        p.Tick("1");
        EXPECT_EQ(p.actions.calls, Calls{"ingest(1)"});
        EXPECT_EQ(seen, (std::vector<std::string>{"1", "0"}));  // the poke, then the reset after the batch
        EXPECT_EQ(p.items.Text("shua"), "0");
        // The log must hold the failure in the failing case and must not hold it in the other.
        EXPECT_EQ(p.log.Contains("command 1", "ingest failed"), c.fails);
        p.poller.Timer1Timer();
        EXPECT_EQ(p.actions.calls.size(), 1u);
    }
}

// For code 8 a throw from either step is logged and the sequence still ends with terminate, so a
// broken host or result window cannot keep the program running.
TEST(CommandPollerTest, ShutDownGoesOnWhenReleaseOrHostFail)
{
    for (const char* failing : {"release", "notify"}) {
        SCOPED_TRACE(failing);
        Poll p;
        p.actions.failOn = failing;
        p.Tick("8");
        EXPECT_EQ(p.actions.calls.back(), "terminate(0)");
        EXPECT_TRUE(p.log.Contains("command 8", "failed"));
    }
}

// The tick is called by hand here, so the poller itself has to check the flag; stopping a timer
// would not be enough. The code stays in shua.
TEST(CommandPollerTest, ADisabledPollReadsNothing)
{
    Poll p;
    p.poller.SetEnabled(false);
    p.Tick("4");
    EXPECT_TRUE(p.actions.calls.empty());
    EXPECT_EQ(p.items.Text("shua"), "4");
}
