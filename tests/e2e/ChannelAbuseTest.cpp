// Clients that misbehave on the channel: one that stops reading its advise
// updates, oversize pokes, floods of calls naming what does not exist.
#include <gtest/gtest.h>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>

#include "BusProgram.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

// Runs the program beside clients that misbehave and checks that the others still get prompt
// answers, that refused pokes change nothing and that memory stays bounded. StuckHolder supplies
// the frozen client, Prompt times single calls made while it is frozen, BusStats shows the backlog
// at the bus and RssKb the size of the program itself. The fixture starts the program and waits
// for a first answer, so that start-up does not count against the time limits. MaxPoke, 65536, is
// the largest text a poke may carry; the tests use it exactly and exceed it by one.
constexpr int MaxPoke = 64 * 1024;

bool NotProcessed(const QDBusMessage& reply) { return reply.errorName() == "dde.Error.NotProcessed"; }

// Finds the VmRSS line in /proc; std::stol skips the blanks before the number and stops at the
// unit. Gives -1 when the process or the line is not there, so callers must check for a positive
// value before comparing.
long RssKb(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A link holder that takes its first update and then stops reading.
class StuckHolder {
public:
    StuckHolder(Installation& inst, PrivateBus& bus, Program& program, const QString& item)
    {
        process_.setProcessEnvironment(bus.Environment());
        process_.start(QString::fromStdString(inst.File("driftsort-dde").string()),
                       {"advise", item, "--timeout", "50"});
        process_.waitForStarted(5000);
        // Pokes until the holder has shown one: its link is then in place.
        const QString mark = "linked-" + item;
        linked_ = WaitFor(
            [&] {
                program.Poke(item, mark);
                return process_.readAllStandardOutput().contains(mark.toUtf8());
            },
            10s);
        if (linked_) ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP);
    }
    ~StuckHolder()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool Linked() const { return linked_; }

private:
    QProcess process_;
    bool linked_ = false;
};

class ChannelAbuseTest : public ::testing::Test {
protected:
    PrivateBus bus;
    Installation inst;
    // Declared after the bus and the installation it refers to, so it is destroyed before them.
    Program program{inst, bus};
    void SetUp() override
    {
        ASSERT_TRUE(program.Start()) << program.Output().toStdString();
        ASSERT_EQ(program.Request("shua").type(), QDBusMessage::ReplyMessage);  // start-up done
    }

    // What the bus holds of the program's messages that no one has read yet.
    QVariantMap BusStats()
    {
        // Looks up the connection that owns the program's bus name, then asks the bus for that
        // connection's counters. If the statistics are not available the map comes back empty,
        // which the caller has to tell apart from a count of zero.
        auto owner = program.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetNameOwner", {program.BusName()});
        auto reply = program.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Debug.Stats",
                                  "GetConnectionStats", {owner.arguments().value(0)});
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }

    // A call that must answer within a second whatever other clients do; the
    // sanitizer build runs the same program several times slower.
    QDBusMessage Prompt(const std::function<QDBusMessage()>& call)
    {
#if defined(__SANITIZE_ADDRESS__)
        constexpr qint64 limitMs = 4000;
#else
        constexpr qint64 limitMs = 1000;
#endif
        QElapsedTimer t;
        t.start();
        auto reply = call();
        // EXPECT, since ASSERT cannot be used in a function that returns a value: a slow call is
        // reported and its reply still goes to the caller.
        EXPECT_LT(t.elapsed(), limitMs) << "a call took " << t.elapsed() << " ms";
        return reply;
    }
};

// Sixteen consecutive numbers: Readings(100) gives "100,101,...,115".
QString Readings(int first)
{
    QStringList r;
    for (int i = 0; i < 16; ++i)
        r << QString::number(first + i);
    return r.join(",");
}

}  // namespace

TEST_F(ChannelAbuseTest, AHolderThatStopsReadingDelaysNeitherThePollNorOtherClients)
{
    StuckHolder onShua(inst, bus, program, "shua");
    StuckHolder onDdd(inst, bus, program, "ddd");
    ASSERT_TRUE(onShua.Linked() && onDdd.Linked());

    // Without a bound, every update stays queued at the bus, counted against the program.
    const QString big(MaxPoke - 100, 'x');
    // 300 texts of about 65,440 characters come to some 19 MB for the holder of ddd, far beyond
    // the 4 MiB allowed below, so an unbounded queue cannot pass unnoticed.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(Prompt([&] { return program.Poke("ddd", big + QString::number(i)); }).type(),
                  QDBusMessage::ReplyMessage);
        // "9" is not a code the poll acts on, so it stays in the item and only causes another
        // update.
        ASSERT_EQ(Prompt([&] { return program.Poke("shua", "9"); }).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(Prompt([&] { return program.Request("ddd"); }).arguments().value(0).toString(),
                  big + QString::number(i) + "\r\n");
    }
    const auto stats = BusStats();
    // Checked first because a missing counter would read as 0 and pass the limit below.
    ASSERT_TRUE(stats.contains("PeakIncomingBytes")) << "the bus keeps no statistics";
    EXPECT_LT(stats.value("PeakIncomingBytes").toLongLong(), 4 << 20);

    // Batches are still taken by the poll and stored.
    for (int g = 1; g <= 3; ++g) {
        // The code goes last: once the poll sees "1" it may take the batch, so sss and ddd must
        // already hold it. Waiting for "0" keeps the next round from overwriting a batch not yet
        // taken.
        ASSERT_EQ(Prompt([&] { return program.Poke("sss", "768,11.2,25,-45,85"); }).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(
            Prompt([&] { return program.Poke("ddd", "25," + QString::number(g) + "," + Readings(g * 100)); }).type(),
            QDBusMessage::ReplyMessage);
        ASSERT_EQ(Prompt([&] { return program.Poke("shua", "1"); }).type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(WaitFor(
            [&] { return Prompt([&] { return program.Request("shua"); }).arguments().value(0).toString() == "0\r\n"; },
            5s));
    }
    QProcess results;
    results.start(QString::fromStdString(inst.File("driftsort-results").string()),
                  {QString::fromStdString(inst.Folder().string())});
    ASSERT_TRUE(results.waitForFinished(30000));
    const QString rows = QString::fromUtf8(results.readAllStandardOutput());
    // Batch g covers components 16g-15 to 16g. For g = 2 and k = 3 the row must start with
    // "20,203,"; the line break in front keeps component 1 from matching inside 11.
    for (int g = 1; g <= 3; ++g)
        for (int k = 0; k < 16; ++k)
            EXPECT_TRUE(rows.contains(QString("\n%1,%2,").arg(16 * g - 15 + k).arg(g * 100 + k)))
                << "component " << 16 * g - 15 + k;

    // The holders are hopelessly behind: their links go, and it is logged.
    EXPECT_TRUE(WaitFor([&] { return inst.Log().find("dropped") != std::string::npos; }, 20s)) << inst.Log();
    EXPECT_EQ(Prompt([&] { return program.Poke("ddd", "after"); }).type(), QDBusMessage::ReplyMessage);
}

TEST_F(ChannelAbuseTest, CallsNamingUnknownItemsLeaveTheMemoryFlat)
{
    const qint64 pid = program.Process().processId();
    // One of each first, so that what the first calls allocate is not counted.
    const QString name(1 << 20, 'n');
    auto stop = [&](const QString& topic, const QString& item) {
        return program.Call(program.BusName(), "/dde", "dde.Server", "StopAdvise", {topic, item});
    };
    EXPECT_TRUE(NotProcessed(stop("ff", name + "warm")));
    Pump(200ms);
    const long before = RssKb(pid);
    ASSERT_GT(before, 0);
    for (int i = 0; i < 300; ++i) {
        const QString unique = name + QString::number(i);
        // Each name is new and over a million characters long. Keeping them all would cost 300 MB
        // or more, against the 32 MiB of growth allowed below.
        ASSERT_TRUE(NotProcessed(stop("ff", unique)));
        if (i % 10 == 0) {
            // Every tenth round puts the long name in the topic instead, 30 calls in all, so that
            // unknown topics are covered as well as unknown items.
            ASSERT_TRUE(NotProcessed(stop(unique, "shua")));
        }
    }
    Pump(200ms);
    const long after = RssKb(pid);
    EXPECT_LT(after - before, 32 * 1024) << before << " kB before, " << after << " kB after";
    // The real items still stop their links.
    EXPECT_EQ(stop("ff", "shua").type(), QDBusMessage::ReplyMessage);
}
