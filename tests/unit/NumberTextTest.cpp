/*
 * Checks how a double is written as text: rounded to at most 15 significant digits, without
 * trailing zeros, and either plainly or with an exponent depending on its size. The tables sit on
 * both sides of each switch between the two layouts.
 */
#include "common/NumberText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace driftsort {
namespace {

TEST(NumberTextTest, GeneralFormat)
{
    struct Case {
        double value;
        std::string expected;
    };
    // Rounding to 15 digits turns 0.1 + 0.2 into 0.3. Plain layout reaches from 0.00001 up to
    // 999999999999999; 0.000001 and 1e15 already take an exponent, which has no plus sign and no
    // padding. Negative zero loses its sign.
    const std::vector<Case> cases = {
        {25, "25"},
        {-45, "-45"},
        {11.2, "11.2"},
        {0, "0"},
        {-0.0, "0"},
        {0.5, "0.5"},
        {3.5, "3.5"},
        {1234.5678, "1234.5678"},
        {-8000, "-8000"},
        {100, "100"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-0.0001, "-0.0001"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {0.000001, "1E-6"},
        {-0.0000015, "-1.5E-6"},
        {999999999999999, "999999999999999"},
        {100000000000000, "100000000000000"},
        {123456789012345.6, "123456789012346"},
        {1e15, "1E15"},
        {-1e15, "-1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {1e100, "1E100"},
        {1.5e-300, "1.5E-300"},
        {5e-324, "4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(NumberText(c.value), c.expected);
    }
}

// The layout is chosen on the rounded digits, so a carry can change it.
TEST(NumberTextTest, RoundingCarriesIntoNewDigit)
{
    struct Case {
        double value;
        std::string expected;
    };
    // 999999999999999.9 has 15 digits before the point, but rounds up to a 16th and so becomes
    // 1E15. At the small end 9.999999999999999e-6 rounds up to 0.00001 and is written plainly,
    // while one nine fewer fits in 15 digits and keeps its exponent.
    const std::vector<Case> cases = {
        {9.999999999999999, "10"},
        {-9.999999999999999, "-10"},
        {0.9999999999999999, "1"},
        {99.99999999999999, "100"},
        {999999999999999.9, "1E15"},
        {9.999999999999999e-6, "0.00001"},
        {9.99999999999999e-6, "9.99999999999999E-6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(NumberText(c.value), c.expected);
    }
}

TEST(NumberTextTest, NonFiniteValues)
{
    EXPECT_EQ(NumberText(std::numeric_limits<double>::quiet_NaN()), "NAN");
    // The sign of a NaN is dropped, whereas that of an infinity is kept.
    EXPECT_EQ(NumberText(-std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(NumberText(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(NumberText(-std::numeric_limits<double>::infinity()), "-INF");
}

}  // namespace
}  // namespace driftsort
