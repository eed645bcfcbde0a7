/*
 * Tests FormatNumber, which turns a double into text by a pattern of 0 and # with at most one
 * point. The cases pin down rounding, signs and padding, then the patterns it refuses with an
 * exception, and last the values that are not finite.
 */
#include "store/SqlFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace driftsort {
namespace {

TEST(SqlFunctionsTest, FormatNumberWithDigitPatterns)
{
    struct Case {
        double value;
        const char* pattern;
        const char* expected;
    };
    // A 0 always prints a digit, as 7 with "000" gives 007, while # leaves out a zero that is not
    // needed, so 0.5 with "#.0" gives .5. The point stays even with no digit after it, as in "5.".
    // Halves are judged on the stored double: 2.5 is exact and goes to 2, but 11.35 is stored
    // slightly below and gives 11.3.
    const std::vector<Case> cases = {
        {10, "0.0", "10.0"},
        {-5, "0.0", "-5.0"},
        {3, "0.0", "3.0"},
        {11.239999999999995, "0.0", "11.2"},
        {0.04, "0.0", "0.0"},
        {-0.04, "0.0", "0.0"},  // no minus on a zero
        {-0.0, "0.0", "0.0"},
        {0.05, "0.0", "0.1"},    // the double lies above the half
        {11.25, "0.0", "11.2"},  // an exact half goes to the even digit
        {-11.35, "0.0", "-11.3"},
        {7999.96, "0.0", "8000.0"},
        {2.5, "0", "2"},
        {3.5, "0", "4"},
        {3, "0.00", "3.00"},
        {7, "000", "007"},
        {0.5, "#.0", ".5"},
        {0.5, "0.0", "0.5"},
        {5, "0.#", "5."},
        {5.25, "0.0#", "5.25"},
        {5.2, "0.0#", "5.2"},
        {1234.4, "#", "1234"},
        {1e20, "0", "100000000000000000000"},
        {0.000123, "0.000000", "0.000123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " with " + c.pattern);
        EXPECT_EQ(FormatNumber(c.value, c.pattern), std::optional<std::string>(c.expected));
    }
}

TEST(SqlFunctionsTest, FormatRejectsOtherPatterns)
{
    // The pattern must match as a whole, so even a trailing space is refused, and so is a very
    // long run of decimals.
    for (const char* pattern : {"", ".", "0,0", "abc", "0.0.0", "0.0 ", "0.0000000000000000", "\"x\""}) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(FormatNumber(1.5, pattern), std::invalid_argument);
    }
}

TEST(SqlFunctionsTest, FormatOfNonFiniteValues)
{
    // A difference of two huge readings: shown, so that its row gets a verdict.
    EXPECT_EQ(FormatNumber(std::numeric_limits<double>::infinity(), "0.0"), "INF");
    EXPECT_EQ(FormatNumber(-std::numeric_limits<double>::infinity(), "0"), "-INF");
    // NaN gives no text at all, unlike the infinities, which print whatever the pattern.
    EXPECT_EQ(FormatNumber(std::nan(""), "0.0"), std::nullopt);
}

}  // namespace
}  // namespace driftsort
