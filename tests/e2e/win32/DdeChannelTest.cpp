// What only a DDE client sees of the conversation items: the code page of
// the texts, the bytes on the wire, the conversations.
#include <gtest/gtest.h>

#include "DdeProgramTest.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

using DdeChannelTest = DdeProgramTest;

}  // namespace

TEST_F(DdeChannelTest, ThisWindowsCodePageIsTheStationsOne) { EXPECT_EQ(GetACP(), 936u); }

TEST_F(DdeChannelTest, TextsTravelInTheAnsiCodePage)
{
    // 试验 in GBK, poked as raw bytes, then read back as UTF-8 by the tool.
    ASSERT_TRUE(dde.PokeBytes("ddd", std::string("\xca\xd4\xd1\xe9,1\0", 6), CF_TEXT, error)) << error;
    EXPECT_EQ(program.Dde({"request", "ddd"}).out, "试验,1\r\n");
    const auto raw = dde.RequestBytes("ddd", CF_TEXT, error);
    ASSERT_TRUE(raw) << error;
    EXPECT_EQ(*raw, std::string("\xca\xd4\xd1\xe9,1\r\n\0", 9));
}

// The client says what the program refused, and the program refuses a topic
// it does not offer by refusing the conversation, while its caption's
// conversation is made.
TEST_F(DdeChannelTest, TheClientIsToldWhatWasNotProcessedAndTopicsAreConversations)
{
    EXPECT_FALSE(dde.Poke("nosuch", "x", CF_TEXT, error));
    EXPECT_EQ(error, "poke of nosuch: not processed");
    DdemlClient caption;
    EXPECT_TRUE(caption.Connect("DriftSort", "试验报告", error)) << error;
    DdemlClient other;
    EXPECT_FALSE(other.Connect("DriftSort", "other", error));
    EXPECT_TRUE(program.Running());
}
