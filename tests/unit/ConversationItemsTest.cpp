/*
 * Pokes, requests and direct changes are run against a fresh ConversationItems in each test or
 * case, so no state carries over. A poke has to pass on topic, item, format and size before it is
 * stored and handed to the advise sink; a refused one leaves the old text and tells nobody. The
 * stored data is read back in two forms: Text gives the first line without its end, Request gives
 * whole lines, each closed with CR LF.
 */
#include "channel/ConversationItems.h"

#include <gtest/gtest.h>

using namespace driftsort;

TEST(ConversationItemsTest, TheTextIsTheFirstLineOfWhatWasPoked)
{
    struct Case {
        std::string poked;
        std::string text;
        std::string lines;
    };
    // A bare "\n" also ends a line and comes back as CR LF, and a last line without an end is
    // given one. Text that starts with a line end has an empty first line, yet its later lines are
    // still kept for a request.
    const Case cases[] = {
        {"1\r\n", "1", "1\r\n"},
        {"1", "1", "1\r\n"},
        {"", "", ""},
        {"\r\n1", "", "\r\n1\r\n"},
        {"25,1\nrest", "25,1", "25,1\r\nrest\r\n"},
        {std::string("3\0junk", 6), "3", "3\r\n"},  // CF_TEXT ends at its zero byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.poked);
        ConversationItems items;
        ASSERT_EQ(items.Poke("ff", "shua", "CF_TEXT", c.poked), DdeResult::Processed);
        EXPECT_EQ(items.Text("shua"), c.text);
        EXPECT_EQ(items.Request("ff", "shua", "CF_TEXT"), c.lines);
    }
}

TEST(ConversationItemsTest, OnlyTopicFfOffersItemsAndOnlyAsText)
{
    ConversationItems items;
    // Items hold "0" before anyone has poked them, not an empty text.
    for (const char* item : {"shua", "ddd", "sss"})
        EXPECT_EQ(items.Text(item), "0");
    // The topic is matched without regard to case, the item name and the format exactly: "FF" is
    // accepted, "Ddd" is not.
    EXPECT_EQ(items.Poke("FF", "ddd", "CF_TEXT", "x"), DdeResult::Processed);
    EXPECT_EQ(items.Poke("ff", "Ddd", "CF_TEXT", "y"), DdeResult::NotProcessed);
    EXPECT_EQ(items.Poke("ff", "ddd", "CF_UNICODETEXT", "y"), DdeResult::NotProcessed);
    EXPECT_EQ(items.Poke("试验报告", "ddd", "CF_TEXT", "y"), DdeResult::NotProcessed);
    EXPECT_EQ(items.Poke("", "ddd", "CF_TEXT", "y"), DdeResult::NotProcessed);
    // The refused pokes carried "y", so the "x" shows that none of them got through.
    EXPECT_EQ(items.Text("ddd"), "x");
    // Commands are executed on a topic that offers no items: the same name is refused for a poke
    // above and for advising below.
    EXPECT_EQ(items.Execute("试验报告"), DdeResult::Processed);
    EXPECT_EQ(items.Execute("other"), DdeResult::NotProcessed);
    EXPECT_EQ(items.CanAdvise("ff", "shua", "CF_TEXT"), DdeResult::Processed);
    EXPECT_EQ(items.CanAdvise("试验报告", "shua", "CF_TEXT"), DdeResult::NotProcessed);
}

TEST(ConversationItemsTest, EveryChangeReachesTheAdviseSink)
{
    ConversationItems items;
    std::vector<std::string> seen;
    items.SetAdviseSink([&](const std::string& item, const std::string& data) { seen.push_back(item + "=" + data); });
    items.Poke("ff", "shua", "CF_TEXT", "1\r\n");
    items.SetText("shua", "0");
    items.Poke("ff", "nosuch", "CF_TEXT", "x");
    // The sink is given the data in the form of a request, with CR LF, so setting "0" arrives as
    // "0\r\n". The poke of an unknown item leaves no entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"shua=1\r\n", "shua=0\r\n"}));
}

TEST(ConversationItemsTest, APokeOverTheSizeLimitIsRefusedAndChangesNothing)
{
    const auto max = ConversationItems::MaxPokeSize;
    struct Case {
        std::string poked;
        DdeResult result;
    };
    // The limit itself is still accepted and one byte more is not. The third case would shrink to
    // "1" at its zero byte, but its size is max + 1 and is judged before the cut.
    const Case cases[] = {
        {std::string(max, '7'), DdeResult::Processed},
        {std::string(max + 1, '8'), DdeResult::NotProcessed},
        {"1" + std::string(max, '\0'), DdeResult::NotProcessed},  // the limit counts what was sent
        {std::string(1 << 20, '9'), DdeResult::NotProcessed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.poked.size());
        ConversationItems items;
        int changes = 0;
        items.SetAdviseSink([&](const std::string&, const std::string&) { ++changes; });
        ASSERT_EQ(items.Poke("ff", "ddd", "CF_TEXT", c.poked), c.result);
        const bool stored = c.result == DdeResult::Processed;
        EXPECT_EQ(items.Text("ddd"), stored ? c.poked : "0");
        EXPECT_EQ(changes, stored ? 1 : 0);
    }
}

TEST(ConversationItemsTest, TheLimitIsOnWhatTheClientSentNotOnWhatItBecame)
{
    const auto max = ConversationItems::MaxPokeSize;
    // Two bytes of GBK become three of UTF-8: the text may be longer than the limit.
    std::string converted;
    for (std::size_t i = 0; i < max / 2; ++i)
        converted += "试";
    ASSERT_GT(converted.size(), max);
    ConversationItems items;
    // The last argument is the size in bytes as the client sent it. Here max / 2 characters were
    // max bytes in GBK, while the converted text is half as long again.
    EXPECT_EQ(items.Poke("ff", "ddd", "CF_TEXT", converted, max), DdeResult::Processed);
    EXPECT_EQ(items.Text("ddd"), converted);
    // Five characters of text are refused because the sent size is given as max + 1: that size
    // decides, not the length of the text.
    EXPECT_EQ(items.Poke("ff", "ddd", "CF_TEXT", "short", max + 1), DdeResult::NotProcessed);
    EXPECT_EQ(items.Text("ddd"), converted);
}

TEST(ConversationItemsTest, OnlyTheThreeItemsOfFfAreItems)
{
    ConversationItems items;
    for (const char* item : {"shua", "ddd", "sss"}) {
        EXPECT_TRUE(items.IsItem("ff", item));
        EXPECT_TRUE(items.IsItem("FF", item));
        EXPECT_FALSE(items.IsItem("试验报告", item));
    }
    EXPECT_FALSE(items.IsItem("ff", "SHUA"));
    EXPECT_FALSE(items.IsItem("ff", ""));
    // A name of a megabyte is simply not an item and needs no special treatment by the caller.
    EXPECT_FALSE(items.IsItem("ff", std::string(1 << 20, 'x')));
}
