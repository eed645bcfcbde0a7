/*
 * Checks how a text is split into entries or lines, with one table per kind of input run through a
 * shared helper. Entries are ended by commas, blanks or control bytes unless they are quoted;
 * lines are ended by CR, LF or CRLF. In both, a zero byte ends the text. Most of the cases concern
 * the ends of the input, where an empty entry has to be told from no entry at all.
 */
#include "common/DelimitedList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace driftsort {
namespace {

using List = std::vector<std::string>;

// The text is a std::string and not a char pointer, so that a zero byte inside it reaches the
// splitter.
struct Case {
    std::string name;
    std::string text;
    List expected;
};

// Takes the splitter as a function pointer, so entries and lines share one loop and the case name
// tells which row failed.
void RunCases(const std::vector<Case>& cases, List (*split)(std::string_view))
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.text), c.expected);
    }
}

TEST(DelimitedListTest, UnquotedEntries)
{
    using namespace std::string_literals;
    // A comma at the very end adds an empty entry, so "25," gives two, but a blank after it takes
    // that back: "25, " gives one. A zero byte right after the comma counts as the end, so "a,\0b"
    // gives "a" and "". Blanks around a comma belong to it and do not make entries of their own.
    RunCases(
        {
            {"plain", "25,3,100,101", {"25", "3", "100", "101"}},
            {"single", "25", {"25"}},
            {"blank after comma", "25, 3", {"25", "3"}},
            {"blank ends entry", "25,3 4", {"25", "3", "4"}},
            {"blanks around comma", "a , b", {"a", "b"}},
            {"leading blanks, tab, CR", " \t\r\n25,3", {"25", "3"}},
            {"control byte ends entry",
             "a\x01"
             "b,c",
             {"a", "b", "c"}},
            {"trailing comma adds empty", "25,", {"25", ""}},
            {"comma then blank adds nothing", "25, ", {"25"}},
            {"two commas", ",,", {"", "", ""}},
            {"leading comma", ",a", {"", "a"}},
            {"inner empty", "a,,b", {"a", "", "b"}},
            {"UTF-8", "试验,报告", {"试验", "报告"}},
            {"high bytes are not blanks", "\xA0x\xFF,y", {"\xA0x\xFF", "y"}},
            {"empty", "", {}},
            {"only blanks", "  \t ", {}},
            {"NUL ends text", "a,b\0,c"s, {"a", "b"}},
            {"NUL right after comma", "a,\0b"s, {"a", ""}},
        },
        SplitDelimited);
}

TEST(DelimitedListTest, QuotedEntries)
{
    // A quote opens a quoted entry only at its start, and a doubled quote inside stands for one.
    // Without a closing quote the last character is lost: "abc gives ab, and "a""bc first reads as
    // a"bc and then becomes a"b. The loss is one whole character, so 试 goes with all three of its
    // bytes.
    RunCases(
        {
            {"comma and blank inside", "\"a, b\",c", {"a, b", "c"}},
            {"doubled quotes", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
            {"only a doubled quote", "\"\"\"\"", {"\""}},
            {"empty quoted", "\"\",x", {"", "x"}},
            {"text right after closing quote", "\"ab\"cd", {"ab", "cd"}},
            {"quote inside unquoted entry is ordinary", "a\"b,c", {"a\"b", "c"}},
            {"blanks before quoted", "x,  \"y z\"", {"x", "y z"}},
            {"quoted then trailing comma", "\"a\",", {"a", ""}},
            {"unterminated drops last char", "\"abc", {"ab"}},
            {"lone quote", "\"", {""}},
            {"unterminated one char", "\"a", {""}},
            {"unterminated after entries", "x,\"a,b", {"x", "a,"}},
            {"unterminated keeps doubled quote", "\"a\"\"bc", {"a\"b"}},
            {"unterminated drops whole UTF-8 char", "\"a试", {"a"}},
            {"unterminated UTF-8 only", "\"试验", {"试"}},
        },
        SplitDelimited);
}

TEST(DelimitedListTest, Lines)
{
    using namespace std::string_literals;
    // A break ends a line and does not separate two, so "1\r\n" is one line and "a\n\n" is a and
    // an empty one. CRLF is a single break, while LF CR is two and leaves an empty line between.
    RunCases(
        {
            {"CRLF at end", "1\r\n", {"1"}},
            {"empty", "", {}},
            {"only CRLF", "\r\n", {""}},
            {"empty line", "a\n\nb", {"a", "", "b"}},
            {"CR alone", "a\rb", {"a", "b"}},
            {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
            {"no break", "a", {"a"}},
            {"CRLF between", "x y\r\nz", {"x y", "z"}},
            {"two trailing breaks", "a\n\n", {"a", ""}},
            {"NUL ends text", "a\nb\0c\nd"s, {"a", "b"}},
        },
        SplitLines);
}

}  // namespace
}  // namespace driftsort
