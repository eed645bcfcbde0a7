/*
 * Pins down which texts count as numbers and how text is trimmed and compared, so that input gives
 * the same result on any machine. The parsers take the whole text or nothing: a bad character, a
 * stray sign or a value out of range gives nullopt, never a partial or clamped number. Trimming
 * and case folding work on bytes and leave those above 0x7F alone, which keeps UTF-8 text whole.
 */
#include "common/Conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace driftsort {
namespace {

TEST(ConversionsTest, ParseInteger)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::optional<std::int32_t> expected;
    };
    // Hexadecimal is written with $ or 0x and may follow a minus but not a plus: -$10 is -16, +$10
    // is refused. Its digits must stay within $7FFFFFFF, so $80000000 does not wrap to a negative
    // number, and -$80000000 is refused although the decimal -2147483648 is accepted. Blanks are
    // not trimmed, and a zero byte counts as a bad character.
    const std::vector<Case> cases = {
        {"768", 768},
        {"-45", -45},
        {"+7", 7},
        {"0", 0},
        {"007", 7},
        {"0x300", 768},
        {"0X300", 768},
        {"$300", 768},
        {"$ff", 255},
        {"0xAbC", 0xABC},
        {"-$10", -16},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"$80000000", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"-$80000000", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$-5", std::nullopt},
        {"0x+5", std::nullopt},
        {"+$10", std::nullopt},
        {"--5", std::nullopt},
        {"+-5", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
        {"$12g", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1 2", std::nullopt},
        {"5\0"s, std::nullopt},
    };
    for (const auto& c : cases) {
        // The quotes make blanks and empty texts visible in the trace.
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(ParseInteger(c.text), c.expected);
    }
}

TEST(ConversionsTest, ParseDecimal)
{
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    // Unlike ParseInteger, this accepts blanks and tabs around the number, but not a line feed.
    // Digits may be missing on one side of the point, not on both. The largest double is accepted,
    // while 1e400 is refused and not turned into infinity; the words inf and nan are refused too.
    const std::vector<Case> cases = {
        {"11.2", 11.2},
        {"-3.5", -3.5},
        {"+3.5", 3.5},
        {" 8 ", 8.0},
        {"\t8\t", 8.0},
        {"1e3", 1000.0},
        {"1E-3", 0.001},
        {"2.5e+2", 250.0},
        {"5.", 5.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"0", 0.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"-infinity", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"1 2", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"1f", std::nullopt},
        {"\n8", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(ParseDecimal(c.text), c.expected);
    }
}

TEST(ConversionsTest, Trim)
{
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string expected;
    };
    // Control bytes, zero included, are trimmed like blanks, but only at the ends. 0xA0 stays,
    // since such a byte can be part of a UTF-8 character.
    const std::vector<Case> cases = {
        {"  a b  ", "a b"}, {"\t\r\nvalue\r\n", "value"}, {"\x01x\x1F", "x"}, {"\0x\0"s, "x"}, {"   ", ""},
        {"", ""},           {"\xA0x\xA0", "\xA0x\xA0"},   {"试验 ", "试验"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(Trim(c.text), c.expected);
    }
}

TEST(ConversionsTest, AsciiCaseFold)
{
    // Only A to Z fold; the neighbours of the range and UTF-8 bytes stay.
    EXPECT_EQ(AsciiLower("AZaz@[`{09_"), "azaz@[`{09_");
    // Kept apart from the letters because a hex escape takes all hex digits that follow: "\x84BC"
    // would be read as one escape.
    const std::string umlaut = "\xC3\x84", han = "\xE4\xB8\xAD";
    EXPECT_EQ(AsciiLower(umlaut + "BC" + han), umlaut + "bc" + han);
    EXPECT_EQ(AsciiLower('Q'), 'q');
    // This char is negative where char is signed and must still come back unchanged.
    EXPECT_EQ(AsciiLower('\xC4'), '\xC4');

    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // @ and ` as well as [ and { differ by 0x20, just as A and a do, so a comparison that merely
    // ignored that bit would call them equal.
    const Case cases[] = {
        {"DDE", "dde", true},
        {"Working", "wORKING", true},
        {"", "", true},
        {"ab", "abc", false},
        {"a@", "a`", false},
        {"[x]", "{x}", false},
        {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä are different names to the Windows APIs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.same);
        // Tried in both orders so that "ab" and "abc" differ whichever comes first.
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.same);
    }
}

}  // namespace
}  // namespace driftsort
