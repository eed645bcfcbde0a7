#include "common/LogText.h"

#include <gtest/gtest.h>

#include <string>

using namespace driftsort;

TEST(LogTextTest, ControlBytesBecomeVisibleEscapes)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain text, 25,1", "plain text, 25,1"},
        {"poke \"\x1b[2J\x1b]0;pwned\x07\"", "poke \"\\x1b[2J\\x1b]0;pwned\\x07\""},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"csi \xc2\x9b"
         "31m",
         "csi \\u009b31m"},
        {"合格 不合格 ℃(mv)", "合格 不合格 ℃(mv)"},  // UTF-8 text stays as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(LogSafeText(c.in), c.out);
    }
}

TEST(LogTextTest, LongQuotedValuesAreCutWithTheirLength)
{
    const std::string big(4 * 1024 * 1024, 'x');
    const std::string out = LogSafeText("ddd entry 5 \"" + big + "\" is not a number");
    EXPECT_EQ(out, "ddd entry 5 \"" + std::string(MaxQuotedBytes, 'x') + "...\" (4194304 bytes) is not a number");

    // Short values and several of them are kept whole.
    EXPECT_EQ(LogSafeText("\"a\" and \"b\""), "\"a\" and \"b\"");

    // A cut never splits a character.
    const std::string wide = LogSafeText("\"" + std::string(MaxQuotedBytes - 1, 'y') + "合格\"");
    EXPECT_NE(wide.find(std::string(MaxQuotedBytes - 1, 'y') + "...\" (" + std::to_string(MaxQuotedBytes + 5)),
              std::string::npos)
        << wide;

    // A value whose closing quote is missing, or text without quotes, ends at the message limit.
    for (const std::string& message : {"\"" + big, "item " + big, "\"" + std::string(9000, 'z')}) {
        const std::string cut = LogSafeText(message);
        EXPECT_LE(cut.size(), MaxMessageBytes + 64);
        EXPECT_NE(cut.find("(" + std::to_string(message.size() - (message[0] == '"' ? 1 : 0)) + " bytes"),
                  std::string::npos)
            << cut.substr(cut.size() - 80);
    }
}
