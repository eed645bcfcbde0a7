// The 500 ms poll of shua, seen from the host's side of the channel.
#include <gtest/gtest.h>
#include <QDBusMessage>
#include <QObject>

#include <filesystem>

#include "BusProgram.h"
#include "HostDouble.h"
#include "StartedUp.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

class AdviseRecorder : public QObject {
    Q_OBJECT
public:
    QStringList updates;
public Q_SLOTS:
    void Advise(const QString& topic, const QString& item, const QString& data)
    {
        updates << topic + "/" + item + "=" + data;
    }
};

class CommandPollTest : public ::testing::Test {
protected:
    PrivateBus bus;
    Installation inst;
};

}  // namespace

TEST_F(CommandPollTest, AnAdviseLinkSeesTheCodeAndItsReset)
{
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    AdviseRecorder recorder;
    ASSERT_TRUE(program.Client().connect(program.BusName(), "/dde", "dde.Server", "Advise", &recorder,
                                         SLOT(Advise(QString, QString, QString))));
    auto link = program.Call(program.BusName(), "/dde", "dde.Server", "StartAdvise",
                             {QString("ff"), QString("shua"), QString("CF_TEXT")});
    ASSERT_EQ(link.type(), QDBusMessage::ReplyMessage) << link.errorMessage().toStdString();
    // Code 1 with ddd still "0": consumed, nothing stored.
    ASSERT_EQ(program.Poke("shua", "1\r\n").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return recorder.updates.size() >= 2; }, 5s)) << recorder.updates.join("|").toStdString();
    EXPECT_EQ(recorder.updates.value(0), "ff/shua=1\r\n");
    EXPECT_EQ(recorder.updates.value(1), "ff/shua=0\r\n");
    EXPECT_EQ(program.Item("shua"), "0");

    // No link, no updates: after StopAdvise the next change is not sent.
    program.Call(program.BusName(), "/dde", "dde.Server", "StopAdvise", {QString("ff"), QString("shua")});
    program.Poke("shua", "4");
    Pump(1200ms);
    EXPECT_EQ(recorder.updates.size(), 2);
}

TEST_F(CommandPollTest, UnknownCodesStayInPlace)
{
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    for (const char* code : {"9", " 1", "01", "3 ", "0"}) {
        SCOPED_TRACE(code);
        program.Poke("shua", code);
        Pump(1200ms);  // two ticks and more
        auto reply = program.Request("shua");
        EXPECT_EQ(reply.arguments().value(0).toString(), QString(code) + "\r\n");
    }
    EXPECT_FALSE(program.WindowProperty("TForm1", "Visible").toBool());
}

TEST_F(CommandPollTest, ThreeShowsAndFourHidesTheWindow)
{
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    EXPECT_FALSE(program.WindowProperty("TForm1", "Visible").toBool());
    EXPECT_EQ(program.WindowProperty("TForm1", "Text").toString(), "试验报告");
    for (int round = 0; round < 2; ++round) {
        program.Poke("shua", "3");
        EXPECT_TRUE(WaitFor([&] { return program.WindowProperty("TForm1", "Visible").toBool(); }, 3s));
        EXPECT_EQ(program.Item("shua"), "0");
        program.Poke("shua", "4");
        EXPECT_TRUE(WaitFor([&] { return !program.WindowProperty("TForm1", "Visible").toBool(); }, 3s));
    }
    // The title others see is the window's caption.
    program.Call("window.TForm1", "/TForm1", "win.Window", "SetText", {QString("renamed")});
    EXPECT_EQ(program.WindowProperty("TForm1", "Text").toString(), "renamed");
}

TEST_F(CommandPollTest, ThreeDoesNotShowWhenTheResultsCannotBeReopened)
{
    Program program(inst, bus);
    ASSERT_TRUE(StartedUp(program));
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(inst.File(std::string("DData.mdb") + suffix));
    program.Poke("shua", "3");
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 3s));
    Pump(300ms);
    EXPECT_FALSE(program.WindowProperty("TForm1", "Visible").toBool());
    EXPECT_NE(inst.Log().find("[command 3]"), std::string::npos) << inst.Log();
    EXPECT_TRUE(program.Running());
}

TEST_F(CommandPollTest, EightSignalsTheHostThenEnds)
{
    HostDouble host(bus.Connect("host"));
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    program.Poke("shua", "8");
    const qint64 poked = host.SinceStartMs();
    ASSERT_TRUE(WaitFor([&] { return !host.Messages().empty(); }, 10s));
    ASSERT_TRUE(program.WaitForExit(10s));
    const qint64 ended = host.SinceStartMs();

    ASSERT_EQ(host.Messages().size(), 1u);
    const auto& m = host.Messages().front();
    EXPECT_EQ(m.msg, 0x800Cu);
    EXPECT_EQ(m.wparam, 5u);
    EXPECT_EQ(m.lparam, 1);
    EXPECT_EQ(m.titleWhenSent, "");  // the title was cleared first
    EXPECT_EQ(host.Titles(), std::vector<QString>{""});
    // One second before the signal and one after it.
    EXPECT_GE(m.atMs - poked, 900);
    EXPECT_GE(ended - m.atMs, 900);
    EXPECT_LT(ended - poked, 6000);
}

TEST_F(CommandPollTest, EightSignalsAHostThatRefusesItsTitle)
{
    HostDouble host(bus.Connect("host"));
    host.RefuseTitles();
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    program.Poke("shua", "8");
    ASSERT_TRUE(WaitFor([&] { return !host.Messages().empty(); }, 10s));
    ASSERT_TRUE(program.WaitForExit(10s));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages().front().msg, 0x800Cu);
    EXPECT_EQ(host.Messages().front().titleWhenSent, "Ostervane core");
    EXPECT_NE(inst.Log().find("clearing the host's title"), std::string::npos) << inst.Log();
}

TEST_F(CommandPollTest, EightEndsTheProgramWithoutAHost)
{
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    program.Poke("shua", "8");
    EXPECT_TRUE(program.WaitForExit(10s));
}

TEST_F(CommandPollTest, WithoutThePlugInMarkerNoCommandIsRead)
{
    std::filesystem::remove(inst.Marker());
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    ASSERT_EQ(program.Poke("shua", "3").type(), QDBusMessage::ReplyMessage);  // pokes are still taken
    Pump(1500ms);
    EXPECT_EQ(program.Item("shua"), "3");
    EXPECT_FALSE(program.WindowProperty("TForm1", "Visible").toBool());
}

#include "CommandPollTest.moc"
