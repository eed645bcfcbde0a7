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
    const std::vector<Case> cases = {
        {10, "0.0", "10.0"},
        {-5, "0.0", "-5.0"},
        {3, "0.0", "3.0"},
        {0, "0.0", "0.0"},
        {11.239999999999995, "0.0", "11.2"},
        {0.04, "0.0", "0.0"},
        {-0.04, "0.0", "-0.0"},  // a negative value keeps its minus, as VarFormat does
        {-0.0, "0.0", "0.0"},
        {0.05, "0.0", "0.1"},
        {0.049999999999999996, "0.0", "0.1"},  // 0.0500000000000000 at 15 digits
        {11.25, "0.0", "11.3"},                // an exact half goes away from zero
        {-8.25, "0.0", "-8.3"},
        {-11.35, "0.0", "-11.4"},
        {16.049999999999955, "0.0", "16.1"},  // below the half in binary
        {11.249999999999986, "0.0", "11.3"},  // 138.89 - 127.64
        {7999.96, "0.0", "8000.0"},
        {99999999999999.95, "0.0", "100000000000000.0"},
        {1000000000000005, "0.0", "1000000000000010.0"},  // 15 significant digits first
        {1.2345678901234568e17, "0.0", "123456789012346000.0"},
        {1e-300, "0.0", "0.0"},
        {-1e-300, "0.0", "-0.0"},
        {2.5, "0", "3"},
        {3.5, "0", "4"},
        {-0.4, "0", "-0"},
        {3, "0.00", "3.00"},
        {7, "000", "007"},
        {0.5, "#.0", ".5"},
        {-0.001, "#.0", "-.0"},
        {0.5, "0.0", "0.5"},
        {5, "0.#", "5."},
        {5.25, "0.0#", "5.25"},
        {5.2, "0.0#", "5.2"},
        {1.2345, "#0.00#", "1.235"},
        {1234.4, "#", "1234"},
        {0, "#", ""},
        {1e20, "0", "100000000000000000000"},
        {0.000123, "0.000000", "0.000123"},
        {0.1, "0.000000000000000", "0.100000000000000"},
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
