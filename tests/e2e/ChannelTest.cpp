// The conversation items as a client on the bus sees them.
#include <gtest/gtest.h>
#include <QDBusMessage>

#include "Installation.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

// Starts the installed program anew for each test and checks its answers to pokes, requests and
// commands, both by the type of the reply and by what an item holds afterwards. The program is
// built from inst and bus, so it is declared after them and is destroyed before them. A failed
// start ends the test in SetUp, before its body runs.
class ChannelTest : public ::testing::Test {
protected:
    PrivateBus bus;
    Installation inst;
    Program program{inst, bus};
    void SetUp() override { ASSERT_TRUE(program.Start()) << program.Output().toStdString(); }
};

// Goes by the error's name, so a timeout or another failure does not pass for a refusal.
bool NotProcessed(const QDBusMessage& reply) { return reply.errorName() == "dde.Error.NotProcessed"; }

}  // namespace

TEST_F(ChannelTest, PokesAndRequestsFollowTheItemRules)
{
    // A request gives line breaks as "\r\n" and ends non-empty text with one: "a\nb\r\nc" comes
    // back as "a\r\nb\r\nc\r\n". Empty text stays empty.
    struct Case {
        const char* item;
        const char* poked;
        const char* requested;
    };
    const Case cases[] = {
        {"ddd", "25,1,10", "25,1,10\r\n"},       {"ddd", "25,1,10\r\n", "25,1,10\r\n"},  // a trailing break is harmless
        {"sss", "a\nb\r\nc", "a\r\nb\r\nc\r\n"}, {"sss", "", ""},
        {"ddd", "试验,报告", "试验,报告\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.poked);
        ASSERT_EQ(program.Poke(c.item, c.poked).type(), QDBusMessage::ReplyMessage);
        auto reply = program.Request(c.item);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(reply.arguments().value(0).toString().toStdString(), c.requested);
    }
    // Topics match without regard to case; the initial texts are "0".
    auto shua = program.Request("shua", "FF");
    // The cases above never poke shua, so it still holds its initial text.
    EXPECT_EQ(shua.arguments().value(0).toString().toStdString(), "0\r\n");
}

TEST_F(ChannelTest, WhatIsNotOfferedIsNotProcessedAndChangesNothing)
{
    // A known text to read back below: a refused poke that still wrote would replace it.
    ASSERT_EQ(program.Poke("ddd", "kept").type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(NotProcessed(program.Poke("nosuch", "x")));
    EXPECT_TRUE(NotProcessed(program.Poke("DDD", "x")));  // items match exactly
    // Item and topic are valid here, so only the format can be the cause of the refusal.
    EXPECT_TRUE(NotProcessed(program.Poke("ddd", "x", "ff", "CF_UNICODETEXT")));
    EXPECT_TRUE(NotProcessed(program.Request("ddd", "ff", "CF_BITMAP")));
    EXPECT_TRUE(NotProcessed(program.Poke("ddd", "x", "other")));
    // The window's caption is a topic too, but without items.
    EXPECT_TRUE(NotProcessed(program.Poke("ddd", "x", "试验报告")));
    EXPECT_TRUE(NotProcessed(program.Request("shua", "试验报告")));
    EXPECT_TRUE(NotProcessed(program.Request("shua", "")));
    EXPECT_EQ(program.Item("ddd"), "kept");

    // The command is the same each time, so the topic alone decides the answer.
    auto execute = [&](const QString& topic) {
        return program.Call(program.BusName(), "/dde", "dde.Server", "Execute", {topic, QString("[anything]")});
    };
    EXPECT_EQ(execute("ff").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(execute("试验报告").type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(NotProcessed(execute("other")));
    EXPECT_EQ(program.Item("ddd"), "kept");
}
