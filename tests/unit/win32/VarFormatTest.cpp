// format(value, '0.0') of the database layer against the platform's own
// automation number format, VarFormat, which the Windows database engine's
// Format uses: the same text for every value.
#include <windows.h>
// after windows.h, which it needs
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/SqlFunctions.h"

namespace driftsort {
namespace {

std::optional<std::string> VarFormatText(double value, const wchar_t* pattern)
{
    VARIANT in;
    VariantInit(&in);
    in.vt = VT_R8;
    in.dblVal = value;
    BSTR out = nullptr;
    if (FAILED(VarFormat(&in, const_cast<LPOLESTR>(pattern), 0, 0, 0, &out))) return std::nullopt;
    std::string text;
    for (const wchar_t* c = out; *c; ++c)
        text += char(*c);  // digits, point and minus only
    SysFreeString(out);
    return text;
}

std::string Shown(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Differences of readings in hundredths, the way the station measures.
double Hundredths(std::int64_t n) { return double(n) / 100; }

// splitmix64: the same pairs on every run.
struct Random {
    std::uint64_t state;
    std::uint64_t Next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::int64_t Between(std::int64_t lo, std::int64_t hi)
    {
        return lo + std::int64_t(Next() % std::uint64_t(hi - lo + 1));
    }
};

int Mismatches(const std::vector<double>& values, const wchar_t* wide, const char* pattern)
{
    int mismatches = 0;
    for (double v : values) {
        // Wine's oleaut32 cuts a value below 1 to 0 when the pattern has no
        // decimals (0.7 with "0" gives "0"), unlike its rounding everywhere
        // else and unlike Windows: no reference there.
        if (std::string_view(pattern).find('.') == std::string_view::npos && std::fabs(v) < 1) continue;
        const auto reference = VarFormatText(v, wide);
        if (!reference) {
            ADD_FAILURE() << "VarFormat refused " << Shown(v);
            continue;
        }
        const auto ours = FormatNumber(v, pattern);
        if (ours != reference) {
            ++mismatches;
            if (mismatches <= 20)
                ADD_FAILURE() << Shown(v) << " with \"" << pattern << "\": VarFormat " << *reference << ", format "
                              << ours.value_or("(null)");
        }
    }
    return mismatches;
}

TEST(VarFormatTest, DriftTextOfSingleValues)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<double> values = {
        0, -0.0, 3, -5, 10, 0.04, -0.04, 0.05, -0.05, 0.049999999999999996, -0.049999999999999996,
        // exact binary halves of the last decimal
        0.25, -0.25, 0.75, 2.25, -8.25, 11.25, -11.25, 100.25, 1024.75, 7999.75, -7999.25,
        // just below or above a decimal half: the difference of two readings
        16.049999999999955, -16.049999999999955, 11.249999999999986, 138.89 - 127.64, 111.24 - 100, 0.35, 0.45, 1.05,
        2.05, -11.35, 7999.96, 7999.95, -7999.95, 8000.05,
        // large, near 1e15, tiny
        123456.65, 1e10 + 0.05, 99999999999999.95, 999999999999999.5, 1e15, 1e15 + 0.5, 1000000000000005,
        1000000000000015, -1000000000000025, 1e16, 1.2345678901234568e17, 1e20, -1e20, 1e-5, 0.05 + 1e-15, 0.05 - 1e-15,
        1e-300, -1e-300, tiny, -tiny};
    EXPECT_EQ(Mismatches(values, L"0.0", "0.0"), 0);
}

TEST(VarFormatTest, DriftTextOfReadingPairs)
{
    std::vector<double> drifts;
    Random random{19};
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t a = random.Between(-800000, 800000);
        // Half of the pairs sit on a decimal half of their difference.
        const std::int64_t d = i % 2 ? random.Between(-3000, 3000) : random.Between(-600, 600) * 10 + 5;
        drifts.push_back(Hundredths(a + d) - Hundredths(a));
    }
    EXPECT_EQ(Mismatches(drifts, L"0.0", "0.0"), 0) << "of " << drifts.size();
}

TEST(VarFormatTest, OtherDigitPatterns)
{
    const std::vector<double> values = {0,
                                        -0.0,
                                        0.5,
                                        2.5,
                                        -2.5,
                                        3.5,
                                        -0.4,
                                        5,
                                        5.2,
                                        5.25,
                                        7,
                                        1.2345,
                                        1234.4,
                                        0.000123,
                                        -0.001,
                                        1e20,
                                        0.1,
                                        1.5,
                                        1000000000000005};
    struct Pattern {
        const wchar_t* wide;
        const char* narrow;
    };
    for (const Pattern& p :
         {Pattern{L"0", "0"}, Pattern{L"0.00", "0.00"}, Pattern{L"000", "000"}, Pattern{L"#.0", "#.0"},
          Pattern{L"0.#", "0.#"}, Pattern{L"0.0#", "0.0#"}, Pattern{L"#", "#"}, Pattern{L"#0.00#", "#0.00#"},
          Pattern{L"0.000000", "0.000000"}, Pattern{L"0.000000000000000", "0.000000000000000"}})
        EXPECT_EQ(Mismatches(values, p.wide, p.narrow), 0) << p.narrow;
}

}  // namespace
}  // namespace driftsort
