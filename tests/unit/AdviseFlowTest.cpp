#include "channel/AdviseFlow.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/Log.h"

using namespace driftsort;

namespace {

constexpr std::int64_t Max = AdviseFlow::MaxUnreadBytes;

// A channel that records what it is asked to send and whom it asks.
class RecordingPort final : public AdvisePort {
public:
    std::map<std::string, std::int64_t> cost;    // per item, 100 when not named
    std::map<std::string, std::string> value;    // what an update of the item carries now
    std::vector<std::string> sent;               // "holder item=value"
    std::map<std::string, std::uint64_t> pings;  // the newest ping per holder
    int pingCount = 0;
    bool refuseSend = false;
    bool refusePing = false;
    std::function<void()> duringSend;  // runs inside a send, as a channel's callbacks may

    std::int64_t Cost(const std::string& item) override { return cost.count(item) ? cost[item] : 100; }
    bool Send(const std::string& holder, const std::string& item) override
    {
        if (duringSend) std::exchange(duringSend, nullptr)();
        if (refuseSend) return false;
        sent.push_back(holder + " " + item + "=" + value[item]);
        return true;
    }
    bool Ping(const std::string& holder, std::uint64_t ping) override
    {
        if (refusePing) return false;
        pings[holder] = ping;
        ++pingCount;
        return true;
    }
    std::vector<std::string> Take() { return std::exchange(sent, {}); }
};

struct Flow {
    RecordingPort port;
    MemoryLog log;
    AdviseFlow flow{port, log};

    void Change(const std::string& item, const std::string& value)
    {
        port.value[item] = value;
        flow.Changed(item);
    }
    void Answer(const std::string& holder) { flow.Answered(holder, port.pings.at(holder)); }
};

using Sent = std::vector<std::string>;

}  // namespace

TEST(AdviseFlowTest, AHolderThatKeepsUpGetsEveryUpdateOfItsItemsOnly)
{
    Flow f;
    EXPECT_TRUE(f.flow.Link(":1.5", "shua"));
    EXPECT_FALSE(f.flow.Link(":1.5", "ddd"));  // the same holder
    for (int i = 0; i < 5; ++i) {
        f.Change("shua", std::to_string(i));
        f.Change("sss", "not linked");
        f.Answer(":1.5");
    }
    EXPECT_EQ(f.port.Take(), (Sent{":1.5 shua=0", ":1.5 shua=1", ":1.5 shua=2", ":1.5 shua=3", ":1.5 shua=4"}));
    EXPECT_EQ(f.flow.Unread(":1.5"), 0);
    EXPECT_EQ(f.port.pingCount, 5);  // one question after each update sent while none was open
}

TEST(AdviseFlowTest, OneQuestionIsOpenAtATimeAndItCoversWhatWasSentBeforeIt)
{
    Flow f;
    f.flow.Link("h", "ddd");
    f.Change("ddd", "a");  // unread 100, asked
    f.Change("ddd", "b");  // unread 200, not asked again
    EXPECT_EQ(f.port.pingCount, 1);
    EXPECT_EQ(f.flow.Unread("h"), 200);
    // The answer covers the first update only: a new question covers the rest.
    f.Answer("h");
    EXPECT_EQ(f.flow.Unread("h"), 100);
    EXPECT_EQ(f.port.pingCount, 2);
    f.Answer("h");
    EXPECT_EQ(f.flow.Unread("h"), 0);
    EXPECT_EQ(f.port.pingCount, 2);
}

TEST(AdviseFlowTest, AHolderBehindIsOwedTheNewestValueOfEachItemOnce)
{
    Flow f;
    f.port.cost["ddd"] = Max / 4;
    f.port.cost["shua"] = Max / 4;
    f.flow.Link("slow", "ddd");
    f.flow.Link("slow", "shua");
    for (int i = 0; i < 20; ++i) {
        f.Change("ddd", "d" + std::to_string(i));
        f.Change("shua", "s" + std::to_string(i));
    }
    // Sent up to the bound, then owed.
    EXPECT_EQ(f.port.Take(), (Sent{"slow ddd=d0", "slow shua=s0", "slow ddd=d1", "slow shua=s1"}));
    EXPECT_EQ(f.flow.Unread("slow"), Max);
    EXPECT_EQ(f.port.pingCount, 1);

    // As it catches up, one update per item, with the value it holds now.
    for (int i = 0; i < 5; ++i)
        f.Answer("slow");
    EXPECT_EQ(f.port.Take(), (Sent{"slow ddd=d19", "slow shua=s19"}));
    EXPECT_EQ(f.flow.Unread("slow"), 0);
    f.Change("shua", "next");
    EXPECT_EQ(f.port.Take(), (Sent{"slow shua=next"}));
}

TEST(AdviseFlowTest, AnUpdateLargerThanTheBoundStillReachesAHolderThatHasTakenEverything)
{
    Flow f;
    f.port.cost["ddd"] = 2 * Max;
    f.flow.Link("h", "ddd");
    f.Change("ddd", "big1");
    f.Change("ddd", "big2");  // owed
    EXPECT_EQ(f.port.Take(), (Sent{"h ddd=big1"}));
    f.Answer("h");
    EXPECT_EQ(f.port.Take(), (Sent{"h ddd=big2"}));
}

TEST(AdviseFlowTest, AStuckHolderDelaysNoOtherHolder)
{
    Flow f;
    f.port.cost["ddd"] = Max / 2;
    f.flow.Link("stuck", "ddd");
    f.flow.Link("live", "ddd");
    for (int i = 0; i < 10; ++i) {
        f.Change("ddd", std::to_string(i));
        f.Answer("live");
    }
    int live = 0, stuck = 0;
    for (const auto& s : f.port.Take())
        (s.rfind("live ", 0) == 0 ? live : stuck)++;
    EXPECT_EQ(live, 10);
    EXPECT_EQ(stuck, 2);
}

TEST(AdviseFlowTest, AHolderThatDoesNotAnswerLosesItsLinksAndItIsLogged)
{
    Flow f;
    f.flow.Link("stuck", "ddd");
    f.flow.Link("stuck", "shua");
    f.flow.Link("live", "ddd");
    f.Change("ddd", "x");
    const std::uint64_t ping = f.port.pings.at("stuck");
    EXPECT_FALSE(f.flow.NotAnswered("stuck", ping + 1000));  // not its question
    EXPECT_TRUE(f.flow.Holds("stuck"));
    EXPECT_TRUE(f.flow.NotAnswered("stuck", ping));
    EXPECT_FALSE(f.flow.Holds("stuck"));
    EXPECT_TRUE(f.log.Contains("channel", "advise links of stuck dropped"));
    EXPECT_TRUE(f.log.Contains("channel", "100 bytes unread"));
    f.port.Take();
    f.Answer("live");
    f.Change("ddd", "y");
    f.Change("shua", "z");
    EXPECT_EQ(f.port.Take(), (Sent{"live ddd=y"}));
    // A late answer of the dropped holder changes nothing.
    f.flow.Answered("stuck", ping);
    EXPECT_FALSE(f.flow.Holds("stuck"));
    EXPECT_FALSE(f.flow.NotAnswered("stuck", ping));
}

TEST(AdviseFlowTest, AnswersToAnEarlierHolderOfTheSameNameDoNotCount)
{
    Flow f;
    f.flow.Link("h", "ddd");
    f.Change("ddd", "1");
    const std::uint64_t old = f.port.pings.at("h");
    EXPECT_TRUE(f.flow.Gone("h"));
    EXPECT_TRUE(f.flow.Link("h", "ddd"));  // a new holder under the old name
    f.Change("ddd", "2");
    f.Change("ddd", "3");
    EXPECT_EQ(f.flow.Unread("h"), 200);
    f.flow.Answered("h", old);
    EXPECT_FALSE(f.flow.NotAnswered("h", old));
    EXPECT_EQ(f.flow.Unread("h"), 200);
    EXPECT_TRUE(f.flow.Holds("h"));
    EXPECT_FALSE(f.log.Contains("channel", "dropped"));
}

TEST(AdviseFlowTest, LinksEndOneByOneOrWithTheHolder)
{
    Flow f;
    f.port.cost["ddd"] = Max;
    f.flow.Link("h", "ddd");
    f.flow.Link("h", "shua");
    f.Change("ddd", "1");
    f.Change("ddd", "2");  // owed
    EXPECT_FALSE(f.flow.Unlink("h", "ddd"));
    EXPECT_FALSE(f.flow.HoldsLink("h", "ddd"));
    f.Answer("h");
    EXPECT_EQ(f.port.Take(), (Sent{"h ddd=1"}));  // what it stopped is no longer owed
    EXPECT_FALSE(f.flow.Unlink("h", "sss"));      // never linked
    EXPECT_TRUE(f.flow.Unlink("h", "shua"));
    EXPECT_FALSE(f.flow.Holds("h"));
    EXPECT_FALSE(f.flow.Unlink("h", "shua"));
    EXPECT_FALSE(f.flow.Gone("h"));
    // Leaving is not a fault: nothing is logged.
    f.flow.Link("other", "ddd");
    EXPECT_TRUE(f.flow.Gone("other"));
    EXPECT_TRUE(f.log.Entries().empty());
}

TEST(AdviseFlowTest, WhatCouldNotBeSentOrAskedIsNotCounted)
{
    Flow f;
    f.flow.Link("h", "ddd");
    f.port.refuseSend = true;
    f.Change("ddd", "lost");
    EXPECT_EQ(f.flow.Unread("h"), 0);
    EXPECT_EQ(f.port.pingCount, 0);
    // A question that cannot be sent is asked again with the next update.
    f.port.refuseSend = false;
    f.port.refusePing = true;
    f.Change("ddd", "1");
    EXPECT_EQ(f.port.pingCount, 0);
    f.port.refusePing = false;
    f.Change("ddd", "2");
    EXPECT_EQ(f.port.pingCount, 1);
    EXPECT_EQ(f.port.Take(), (Sent{"h ddd=1", "h ddd=2"}));
    f.Answer("h");
    EXPECT_EQ(f.flow.Unread("h"), 0);
}

TEST(AdviseFlowTest, AHolderThatGoesWhileItIsSentToIsForgotten)
{
    Flow f;
    f.flow.Link("a", "ddd");
    f.flow.Link("b", "ddd");
    // The channel finds b gone while it sends to a.
    f.port.duringSend = [&] { f.flow.Gone("b"); };
    f.Change("ddd", "x");
    EXPECT_EQ(f.port.Take(), (Sent{"a ddd=x"}));
    EXPECT_FALSE(f.flow.Holds("b"));
    // And a holder dropped while its own update is sent is not counted.
    f.port.duringSend = [&] { f.flow.Gone("a"); };
    f.Answer("a");
    f.Change("ddd", "y");
    EXPECT_FALSE(f.flow.Holds("a"));
    EXPECT_EQ(f.port.pings.count("b"), 0u);
}
