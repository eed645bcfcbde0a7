/*
 * Checks how typed text becomes a database value and how a value becomes text again. The declared
 * column type selects an affinity, and the affinity decides whether the text is parsed as a number
 * or kept as it is. Text that does not parse raises an error that names the field, so no null or
 * zero is stored in its place.
 */
#include "store/FieldConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/ResultsDataset.h"

namespace driftsort {
namespace {

TEST(FieldConversionTest, AffinityFromDeclaredType)
{
    EXPECT_EQ(AffinityOf("INTEGER"), Affinity::Integer);
    EXPECT_EQ(AffinityOf("bigint"), Affinity::Integer);
    EXPECT_EQ(AffinityOf("REAL"), Affinity::Real);
    // NUMERIC and a column without a declared type both count as real. Type names are matched
    // without regard to case.
    EXPECT_EQ(AffinityOf("NUMERIC"), Affinity::Real);
    EXPECT_EQ(AffinityOf(""), Affinity::Real);
    EXPECT_EQ(AffinityOf("VARCHAR(10)"), Affinity::Text);
    EXPECT_EQ(AffinityOf("Text"), Affinity::Text);
}

TEST(FieldConversionTest, TextsThatConvert)
{
    struct Case {
        Affinity affinity;
        std::string text;
        Value expected;
    };
    // The kind of value matters as well as its size: "7" must become the double 7.0 in a real
    // column and an integer in an integer one. An empty text is a valid value for a text column
    // only.
    const std::vector<Case> cases = {
        {Affinity::Real, "12.5", 12.5},
        {Affinity::Real, " -3.25 ", -3.25},
        {Affinity::Real, "1e3", 1000.0},
        {Affinity::Real, "7", 7.0},
        {Affinity::Integer, "42", std::int64_t{42}},
        {Affinity::Integer, " 7 ", std::int64_t{7}},
        {Affinity::Text, "", std::string()},
        {Affinity::Text, "abc", std::string("abc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConvertFieldText(c.affinity, "f", c.text), c.expected);
    }
}

TEST(FieldConversionTest, TextsThatDoNotConvertNameTheField)
{
    struct Case {
        Affinity affinity;
        std::string text;
    };
    // "1.5" is refused for an integer column and not cut to 1.
    const std::vector<Case> cases = {
        {Affinity::Real, "abc"},    {Affinity::Real, ""},     {Affinity::Real, "   "}, {Affinity::Real, "1,5"},
        {Affinity::Real, "12.5.3"}, {Affinity::Real, "0x10"}, {Affinity::Real, "inf"}, {Affinity::Integer, "1.5"},
        {Affinity::Integer, "abc"}, {Affinity::Integer, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        try {
            ConvertFieldText(c.affinity, "a", c.text);
            // Reached only if nothing was thrown; without it a text that converts would pass. An
            // exception of another type is not caught below and fails the test too.
            ADD_FAILURE() << "converted";
        } catch (const ConversionError& e) {
            EXPECT_NE(std::string(e.what()).find("field a"), std::string::npos) << e.what();
        }
    }
}

TEST(FieldConversionTest, ValueText)
{
    // Null gives an empty text, and a whole real number is written without a decimal point.
    EXPECT_EQ(ValueText(Value{}), "");
    EXPECT_EQ(ValueText(Value{std::int64_t{-768}}), "-768");
    EXPECT_EQ(ValueText(Value{12.5}), "12.5");
    EXPECT_EQ(ValueText(Value{100.0}), "100");
    EXPECT_EQ(ValueText(Value{std::string("元器件")}), "元器件");
}

}  // namespace
}  // namespace driftsort
