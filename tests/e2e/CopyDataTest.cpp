// WM_COPYDATA on the results window, window.TForm1: exactly "1" in the first
// 255 bytes of the block ends the program; anything else does nothing.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QDBusMessage>

#include "BusProgram.h"
#include "HostDouble.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

struct Block {
    const char* name;
    QByteArray data;
    qulonglong dwData = 0;
};

QByteArray Bytes(const char* text, int size) { return QByteArray(text, size); }
QByteArray Padded(QByteArray head, int size, char fill) { return head + QByteArray(size - head.size(), fill); }

QDBusMessage CopyData(Program& program, const Block& b)
{
    return program.Call("window.TForm1", "/TForm1", "win.Window", "CopyData",
                        {QVariant::fromValue(b.dwData), QVariant::fromValue(b.data)});
}

void PrintTo(const Block& b, std::ostream* os) { *os << b.name; }

class CopyDataEnds : public ::testing::TestWithParam<Block> {};

}  // namespace

TEST_P(CopyDataEnds, TheProgram)
{
    PrivateBus bus;
    Installation inst;
    HostDouble host(bus.Connect("host"));
    Program program(inst, bus);
    ASSERT_TRUE(program.Start()) << program.Output().toStdString();
    const auto reply = CopyData(program, GetParam());
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(program.WaitForExit(10s));
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Process().exitCode(), 0);
    EXPECT_NE(inst.Log().find("asked to end"), std::string::npos) << inst.Log();
    EXPECT_TRUE(host.Messages().empty());  // only code 8 signals the host
    EXPECT_TRUE(host.Titles().empty());
}

INSTANTIATE_TEST_SUITE_P(Blocks, CopyDataEnds,
                         ::testing::Values(
                             // Read only to its stated size: no terminating zero is needed.
                             Block{"OneWithoutZero", Bytes("1", 1)}, Block{"OneWithZero", Bytes("1\0", 2)},
                             Block{"OneThenZeroAndMore",
                                   Bytes("1\0"
                                         "0x",
                                         4),
                                   12345},
                             Block{"OneAndZerosTo255", Padded("1", 255, '\0')},
                             // Bytes past the 255th are never read.
                             Block{"OneAndZerosTo255ThenMore", Padded(Padded("1", 255, '\0'), 300, 'x')}),
                         [](const ::testing::TestParamInfo<Block>& p) { return std::string(p.param.name); });

// The window refuses every close request; ending must not depend on one.
TEST(CopyDataTest, OneEndsTheProgramWhileTheWindowIsShown)
{
    PrivateBus bus;
    Installation inst;
    Program program(inst, bus);
    ASSERT_TRUE(program.Start()) << program.Output().toStdString();
    program.Poke("shua", "3");
    ASSERT_TRUE(WaitFor([&] { return program.WindowProperty("TForm1", "Visible").toBool(); }, 5s));
    CopyData(program, {"'1'", Bytes("1", 1)});
    EXPECT_TRUE(program.WaitForExit(10s));
}

TEST(CopyDataTest, AnyOtherTextOrAnUnreadableBlockDoesNothing)
{
    PrivateBus bus;
    Installation inst;
    Program program(inst, bus);
    ASSERT_TRUE(program.Start()) << program.Output().toStdString();
    const Block blocks[] = {
        {"empty", QByteArray()},
        {"'1 '", Bytes("1 ", 2)},
        {"'10'", Bytes("10", 2)},
        {"' 1'", Bytes(" 1", 2)},
        {"'0'", Bytes("0", 1)},
        {"zero then 1", Bytes("\0"
                              "1",
                              2)},
        {"'1' and CR LF", Bytes("1\r\n", 3)},
        {"'1' and 299 x", Padded("1", 300, 'x')},
        {"'1' and 254 x", Padded("1", 255, 'x')},  // the whole buffer, no zero in it
        {"254 x and '1'", Padded("", 254, 'x') + "1"},
    };
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.name);
        const auto reply = CopyData(program, b);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        Pump(300ms);
        ASSERT_TRUE(program.Running());
    }
    // A block the bus cannot read as bytes is refused before the window sees it.
    const auto wrong = program.Call("window.TForm1", "/TForm1", "win.Window", "CopyData",
                                    {QVariant::fromValue(qulonglong(0)), QString("1")});
    EXPECT_EQ(wrong.type(), QDBusMessage::ErrorMessage);
    Pump(300ms);
    ASSERT_TRUE(program.Running());
    // Still listening: the window answers and the channel works.
    EXPECT_EQ(program.WindowProperty("TForm1", "Text").toString(), "试验报告");
    EXPECT_EQ(program.Item("shua"), "0");
    EXPECT_EQ(inst.Log().find("asked to end"), std::string::npos);

    // The hidden application window does not act on the message.
    const auto toApplication = program.Call("window.TApplication", "/TApplication", "win.Window", "CopyData",
                                            {QVariant::fromValue(qulonglong(0)), QVariant::fromValue(Bytes("1", 1))});
    EXPECT_EQ(toApplication.type(), QDBusMessage::ReplyMessage) << toApplication.errorMessage().toStdString();
    Pump(300ms);
    ASSERT_TRUE(program.Running());

    CopyData(program, {"'1'", Bytes("1", 1)});
    EXPECT_TRUE(program.WaitForExit(10s));
}
