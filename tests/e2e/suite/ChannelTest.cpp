// The conversation items as a client of the platform's channel and the
// installation's channel tool see them.
#include <string>
#include <vector>

#include "EndToEnd.h"
#include "FileText.h"
#include "common/PathText.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

using ChannelTest = ProgramTest;

}  // namespace

TEST_F(ChannelTest, PokesAndRequestsFollowTheItemRules)
{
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
        // Through the client of this test.
        ASSERT_TRUE(program->Poke(c.item, c.poked).ok);
        const Answer request = program->Request(c.item);
        ASSERT_TRUE(request.ok) << request.error;
        EXPECT_EQ(request.text, c.requested);
        // Through the installation's channel tool.
        ASSERT_TRUE(program->Poke(c.item, "other").ok);
        ASSERT_EQ(station->Tool("driftsort-dde", {"poke", c.item, c.poked}).exitCode, 0);
        const ToolRun tool = station->Tool("driftsort-dde", {"request", c.item});
        ASSERT_EQ(tool.exitCode, 0);
        EXPECT_EQ(tool.out, c.requested);
    }
    // Topics match without regard to case; the initial text of shua is "0".
    EXPECT_EQ(program->Request("shua", "FF").text, "0\r\n");
    EXPECT_EQ(station->Tool("driftsort-dde", {"--topic", "FF", "request", "shua"}).out, "0\r\n");
}

TEST_F(ChannelTest, WhatIsNotOfferedIsNotProcessedAndChangesNothing)
{
    ASSERT_TRUE(program->Poke("ddd", "kept").ok);
    EXPECT_TRUE(program->Poke("nosuch", "x").notProcessed);
    EXPECT_TRUE(program->Poke("ddd", "x", "ff", "CF_UNICODETEXT").notProcessed);
    EXPECT_TRUE(program->Request("ddd", "ff", "CF_BITMAP").notProcessed);
    EXPECT_TRUE(program->Request("nosuch").notProcessed);
    EXPECT_FALSE(program->StartAdvise("ddd", "CF_UNICODETEXT").ok);
    EXPECT_TRUE(program->Poke("ddd", "x", "other").notProcessed);
    // The window's caption is a topic too, but without items.
    EXPECT_TRUE(program->Poke("ddd", "x", "试验报告").notProcessed);
    EXPECT_TRUE(program->Request("shua", "试验报告").notProcessed);
    EXPECT_NE(station->Tool("driftsort-dde", {"--format", "CF_UNICODETEXT", "poke", "ddd", "x"}).exitCode, 0);
    EXPECT_NE(station->Tool("driftsort-dde", {"poke", "nosuch", "x"}).exitCode, 0);
    EXPECT_EQ(program->Item("ddd"), "kept");

    // Commands are taken on both topics and do nothing.
    EXPECT_TRUE(program->Execute("ff", "[anything]").ok);
    EXPECT_TRUE(program->Execute("试验报告", "[anything]").ok);
    EXPECT_TRUE(program->Execute("other", "[anything]").notProcessed);
    EXPECT_EQ(program->Item("ddd"), "kept");
    EXPECT_TRUE(program->Running());
}

TEST_F(ChannelTest, AnAdviseLinkGetsEveryNewValueAndZeroAfterACommand)
{
    const Answer link = program->StartAdvise("shua");
    ASSERT_TRUE(link.ok) << link.error;
    // Code 1 with ddd still "0": taken, nothing stored.
    ASSERT_TRUE(program->Poke("shua", "1\r\n").ok);
    ASSERT_TRUE(WaitFor([&] { return program->Updates().size() >= 2; }, 5s)) << program->Updates().size();
    EXPECT_EQ(program->Updates()[0], "ff/shua=1\r\n");
    EXPECT_EQ(program->Updates()[1], "ff/shua=0\r\n");
    EXPECT_EQ(program->Item("shua"), "0");
    // A poke by another client is sent too.
    ASSERT_EQ(station->Tool("driftsort-dde", {"poke", "shua", "4\r\n"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return program->Updates().size() >= 4; }, 5s)) << program->Updates().size();
    EXPECT_EQ(program->Updates()[2], "ff/shua=4\r\n");
    EXPECT_EQ(program->Updates()[3], "ff/shua=0\r\n");
    ASSERT_TRUE(program->Poke("shua", "9").ok);
    ASSERT_TRUE(WaitFor([&] { return program->Updates().size() >= 5; }, 5s));
    EXPECT_EQ(program->Updates()[4], "ff/shua=9\r\n");
    EXPECT_EQ(program->Item("shua"), "9");  // an unknown code stays

    // No link, no updates: after StopAdvise the next change is not sent.
    ASSERT_TRUE(program->StopAdvise("shua").ok);
    ASSERT_TRUE(program->Poke("shua", "4").ok);
    station->Pump(1200ms);
    EXPECT_EQ(program->Updates().size(), 5u);
}

// Past the Windows command line's 32,767 characters a value comes from a file.
TEST_F(ChannelTest, TheToolPokesAValueFromAFile)
{
    struct Case {
        std::size_t size;
        bool taken;
    };
    const std::string file = Utf8FromPath(inst.File("value.txt"));
    for (const Case c : {Case{50000, true}, Case{64 * 1024 + 1, false}}) {
        SCOPED_TRACE(c.size);
        const std::string text(c.size, '7');
        WriteText(inst.File("value.txt"), text);
        ASSERT_EQ(station->Tool("driftsort-dde", {"poke", "ddd", "kept"}).exitCode, 0);
        const ToolRun poke = station->Tool("driftsort-dde", {"poke", "ddd", "--file", file});
        EXPECT_EQ(poke.exitCode, c.taken ? 0 : 1) << poke.out;
        const ToolRun now = station->Tool("driftsort-dde", {"request", "ddd"});
        ASSERT_EQ(now.exitCode, 0);
        EXPECT_TRUE(now.out == (c.taken ? text : std::string("kept")) + "\r\n") << now.out.size() << " bytes";
    }
    EXPECT_EQ(
        station->Tool("driftsort-dde", {"poke", "ddd", "--file", Utf8FromPath(inst.File("no such file"))}).exitCode, 1);
}

namespace {

constexpr std::size_t MaxPoke = 64 * 1024;

// Pokes each text into its item over "kept": one over the limit is not
// processed, logged, and leaves the item as it was, as another client reads it.
void ExpectPokeLimit(Station& station, ProgramDriver& program, const char* item, const std::string& text)
{
    const std::size_t sent = station.SentBytes(text);
    const bool taken = sent <= MaxPoke;
    SCOPED_TRACE(std::string(item) + ", " + std::to_string(sent) + " bytes");
    ASSERT_TRUE(program.Poke(item, "kept").ok);
    const Answer poke = program.Poke(item, text);
    EXPECT_EQ(poke.ok, taken) << poke.error;
    EXPECT_EQ(poke.notProcessed, !taken) << poke.error;
    const ToolRun now = station.Tool("driftsort-dde", {"request", item});
    ASSERT_EQ(now.exitCode, 0);
    EXPECT_TRUE(now.out == (taken ? text : std::string("kept")) + "\r\n") << now.out.size() << " bytes";
    if (!taken) {
        const std::string log = station.Inst().Log();
        const auto at = log.find("poke of " + std::to_string(sent) + " bytes into " + item);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.find("refused", at), std::string::npos) << log;
    }
}

}  // namespace

TEST_F(ChannelTest, ThePokeLimitCountsTheBytesTheClientSent)
{
    for (const char* item : {"shua", "ddd", "sss"})
        for (std::size_t size : {MaxPoke, MaxPoke + 1, std::size_t{1} << 20})
            ExpectPokeLimit(*station, *program, item, std::string(size, '5'));
    // The limit is on what the client sends, in the encoding of the wire.
    auto chinese = [](std::size_t characters) {
        std::string text;
        for (std::size_t i = 0; i < characters; ++i)
            text += "试";
        return text;
    };
    for (std::size_t characters : {std::size_t{16000}, std::size_t{25000}, MaxPoke / 3, MaxPoke / 2})
        ExpectPokeLimit(*station, *program, "ddd", chinese(characters));
    ExpectPokeLimit(*station, *program, "ddd", chinese(MaxPoke / 2) + "x");
    EXPECT_TRUE(program->Running());
}

TEST_F(ChannelTest, APokeOfMegabytesIsNotProcessedAndLeavesTheItem)
{
    for (const char* item : {"shua", "ddd", "sss"})
        for (std::size_t size : {std::size_t{4} << 20, std::size_t{16} << 20})
            ExpectPokeLimit(*station, *program, item, std::string(size, '5'));
    EXPECT_TRUE(program->Running());
}
