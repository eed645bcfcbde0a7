// The conversation items through real DDE, as the host and the Windows tools see them.
#include <gtest/gtest.h>

#include <fstream>

#include "DdeProgramTest.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

using ChannelTest = DdeProgramTest;

}  // namespace

// The other tests here rest on this page: their raw GBK bytes and their count of two bytes for a
// Chinese character hold only under 936.
TEST_F(ChannelTest, ThisWindowsCodePageIsTheStationsOne) { EXPECT_EQ(GetACP(), 936u); }

TEST_F(ChannelTest, PokesAndRequestsThroughTheToolEndEveryLineWithCrLf)
{
    struct Case {
        const char* item;
        const char* poked;
        const char* requested;
    };
    // The line end is added only where it is missing, so "25,1,10" and "25,1,10\r\n" read back
    // alike. A lone LF becomes CR LF, and an empty text stays empty instead of turning into one
    // blank line.
    const Case cases[] = {
        {"ddd", "25,1,10", "25,1,10\r\n"},       {"ddd", "25,1,10\r\n", "25,1,10\r\n"},  // a trailing break is harmless
        {"sss", "a\nb\r\nc", "a\r\nb\r\nc\r\n"}, {"sss", "", ""},
        {"ddd", "试验,报告", "试验,报告\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.poked);
        const auto poke = program.Dde({"poke", c.item, c.poked});
        ASSERT_EQ(poke.exitCode, 0);
        const auto request = program.Dde({"request", c.item});
        ASSERT_EQ(request.exitCode, 0);
        EXPECT_EQ(request.out, c.requested);
    }
    // Topics match without regard to case; the initial text of shua is "0".
    EXPECT_EQ(program.Dde({"--topic", "FF", "request", "shua"}).out, "0\r\n");
}

TEST_F(ChannelTest, TextsTravelInTheAnsiCodePage)
{
    // 试验 in GBK, poked as raw bytes, then read back as UTF-8 by the tool.
    ASSERT_TRUE(dde.PokeBytes("ddd", std::string("\xca\xd4\xd1\xe9,1\0", 6), CF_TEXT, error)) << error;
    EXPECT_EQ(program.Dde({"request", "ddd"}).out, "试验,1\r\n");
    const auto raw = dde.RequestBytes("ddd", CF_TEXT, error);
    ASSERT_TRUE(raw) << error;
    // Nine bytes: four for the two characters, two for ",1", then CR LF and a terminating zero.
    // The poke sent only the first six, so the line end and the zero are added on the way back.
    EXPECT_EQ(*raw, std::string("\xca\xd4\xd1\xe9,1\r\n\0", 9));
}

TEST_F(ChannelTest, WhatIsNotOfferedIsNotProcessedAndChangesNothing)
{
    // A known value to compare with at the end: a refused call that still wrote something would
    // replace it.
    ASSERT_TRUE(dde.Poke("ddd", "kept", CF_TEXT, error)) << error;
    EXPECT_FALSE(dde.Poke("nosuch", "x", CF_TEXT, error));
    EXPECT_EQ(error, "poke of nosuch: not processed");
    // Here the item exists and only the format is wrong, so the refusal comes from the format
    // alone.
    EXPECT_FALSE(dde.Poke("ddd", "x", CF_UNICODETEXT, error));
    EXPECT_FALSE(dde.Request("ddd", CF_BITMAP, error));
    EXPECT_FALSE(dde.Request("nosuch", CF_TEXT, error));
    EXPECT_FALSE(dde.StartAdvise("ddd", CF_UNICODETEXT, error));
    EXPECT_NE(program.Dde({"--format", "CF_UNICODETEXT", "poke", "ddd", "x"}).exitCode, 0);
    EXPECT_TRUE(dde.Execute("[anything]", error)) << error;

    // The window's caption is a topic too, but without items; other topics are refused.
    DdemlClient caption;
    // The connection has to succeed first; otherwise the two refusals below would only show that
    // there was no conversation.
    ASSERT_TRUE(caption.Connect("DriftSort", "试验报告", error)) << error;
    EXPECT_FALSE(caption.Poke("ddd", "x", CF_TEXT, error));
    EXPECT_FALSE(caption.Request("shua", CF_TEXT, error));
    DdemlClient other;
    EXPECT_FALSE(other.Connect("DriftSort", "other", error));

    EXPECT_EQ(program.Item("ddd"), "kept");
    EXPECT_TRUE(program.Running());
}

TEST_F(ChannelTest, AnAdviseLinkGetsEveryNewValueAndZeroAfterACommand)
{
    std::vector<std::string> updates;
    // Set before the link starts, so that no update can arrive without a handler to record it.
    dde.OnAdvise([&](const std::string& item, const std::string& text) {
        if (item == "shua") updates.push_back(text);
    });
    ASSERT_TRUE(dde.StartAdvise("shua", CF_TEXT, error)) << error;
    ASSERT_EQ(program.Dde({"poke", "shua", "4\r\n"}).exitCode, 0);
    // Two updates are awaited because the poked 4 and the 0 that follows the command must each be
    // sent; a link that reported only the latest value would stop at one.
    ASSERT_TRUE(WaitFor([&] { return updates.size() >= 2; }, 5s)) << updates.size();
    EXPECT_EQ(updates[0], "4\r\n");
    EXPECT_EQ(updates[1], "0\r\n");
    ASSERT_TRUE(dde.Poke("shua", "9", CF_TEXT, error));
    ASSERT_TRUE(WaitFor([&] { return updates.size() >= 3; }, 5s));
    EXPECT_EQ(updates[2], "9\r\n");
    EXPECT_EQ(program.Item("shua"), "9");  // an unknown code stays
}

TEST_F(ChannelTest, ThePokeLimitCountsTheBytesTheClientSent)
{
    constexpr std::size_t max = 64 * 1024;
    // Tells the two ways of counting apart: 25000 characters are 50000 bytes as sent but 75000 in
    // UTF-8, so a limit on the UTF-8 size would wrongly refuse them. With max / 2 characters the
    // sent size is exactly 65536, and one more "x" goes over.
    auto chinese = [](std::size_t characters) {
        std::string text;
        for (std::size_t i = 0; i < characters; ++i)
            text += "试";  // two bytes in code page 936, three in UTF-8
        return text;
    };
    struct Case {
        std::string text;
        std::size_t sent;
        bool taken;
    };
    const Case cases[] = {
        {std::string(max, '5'), max, true}, {std::string(max + 1, '5'), max + 1, false}, {chinese(25000), 50000, true},
        {chinese(max / 2), max, true},      {chinese(max / 2) + "x", max + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        ASSERT_TRUE(dde.Poke("ddd", "kept", CF_TEXT, error)) << error;
        const bool taken = dde.Poke("ddd", c.text, CF_TEXT, error);
        EXPECT_EQ(taken, c.taken) << error;
        // Read by another client: after a request, Wine's library leaves an acknowledgement
        // that the conversation's next transaction would take for its own.
        const auto now = program.Dde({"request", "ddd"});
        ASSERT_EQ(now.exitCode, 0);
        // Compared inside EXPECT_TRUE so that a failure prints the size, not two texts of some 64
        // KB.
        EXPECT_TRUE(now.out == (c.taken ? c.text : std::string("kept")) + "\r\n") << now.out.size() << " bytes";
        if (!c.taken) {
            EXPECT_NE(inst.Log().find("poke of " + std::to_string(c.sent) + " bytes into ddd refused"),
                      std::string::npos)
                << inst.Log();
        }
    }
    EXPECT_TRUE(program.Running());
}

// Past the command line's 32,767 characters a value comes from a file.
TEST_F(ChannelTest, TheToolPokesAValueFromAFile)
{
    struct Case {
        std::size_t size;
        bool taken;
    };
    // The first size is past the command line's limit but within the channel's; the second is one
    // byte over the channel's 65536.
    for (const Case c : {Case{50000, true}, Case{64 * 1024 + 1, false}}) {
        SCOPED_TRACE(c.size);
        const std::string text(c.size, '7');
        const auto file = inst.File("value.txt");
        // The temporary stream closes at the end of this statement, so the whole value is on disk
        // before the tool opens the file. Binary mode keeps the byte count exact.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        ASSERT_EQ(program.Dde({"poke", "ddd", "kept"}).exitCode, 0);
        const auto poke = program.Dde({"poke", "ddd", "--file", file.string()});
        EXPECT_EQ(poke.exitCode, c.taken ? 0 : 1) << poke.out;
        const auto now = program.Dde({"request", "ddd"});
        ASSERT_EQ(now.exitCode, 0);
        EXPECT_TRUE(now.out == (c.taken ? text : std::string("kept")) + "\r\n") << now.out.size() << " bytes";
    }
    // A file that cannot be read gives the same exit code as a refused poke.
    const auto missing = program.Dde({"poke", "ddd", "--file", inst.File("no such file").string()});
    EXPECT_EQ(missing.exitCode, 1);
}
