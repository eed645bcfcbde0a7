// What the template makes of a report, read back through the office: its
// colours and page setup, and drifts and verdicts recalculated from readings
// of every kind against the results the program shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <random>

#include "ReportFixture.h"
#include "common/Conversions.h"
#include "common/NumberText.h"

using namespace driftsort;
using namespace driftsort::test;

namespace {

using TemplateContentTest = ReportFixture;

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

// Readings for one report, each row a kind of pair that once set the
// template's drifts apart from the results', deterministic for a seed.
class Pairs {
public:
    Pairs(unsigned seed, double limit) : random_(seed), limit_(limit) {}

    // Readings as a host sends them, texts of at most 15 significant digits
    // (a double of more digits would not keep its last bits in an .xls: the
    // office stores a number whose hundredfold is whole as that whole).
    std::vector<std::array<std::optional<double>, 3>> Rows(int count)
    {
        std::vector<std::array<std::optional<double>, 3>> rows;
        for (int i = 0; i < count; ++i) {
            const double room = Reading(Room(i));
            rows.push_back({room, Reading(Other(room, i)), Reading(Other(room, i + 7))});
        }
        // Rows of their own: no reading, one missing, the edges of the plausible range, overflows.
        rows[0] = {std::nullopt, std::nullopt, std::nullopt};
        rows[1] = {100, std::nullopt, 95};
        rows[2] = {7999.999999999999, 8000, -7999.999999999999};
        rows[3] = {-8000, -7999.95, -8000.05};
        rows[4] = {1e308, -1e308, 1.7e308};
        rows[5] = {0.0, -0.0, 0.0};
        rows[6] = {100, 100 + limit_, 100 - limit_};
        return rows;
    }

private:
    static double Reading(double v) { return *ParseDecimal(NumberText(v)); }
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    std::int64_t Between(std::int64_t lo, std::int64_t hi)
    {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random_);
    }
    double Hundredths(std::int64_t n) { return double(n) / 100; }

    double Room(int i)
    {
        switch (i % 4) {
        case 0:
        case 1: return Hundredths(Between(-850000, 850000));  // as the station measures
        case 2: return 0;
        default: return Uniform(-1, 1) * std::pow(10.0, double(Between(-3, 12)));
        }
    }

    // A double next to the boundary at which the drift's one-decimal text
    // changes: (k + 0.5) / 10 less half a unit of the 15th digit.
    double NearBoundary()
    {
        const int digits = int(Between(0, 14));
        std::int64_t k =
            digits == 0 ? 0
                        : Between(std::int64_t(std::pow(10.0, digits - 1)), std::int64_t(std::pow(10.0, digits)) - 1);
        if (Between(0, 3) == 0)
            k = std::max<std::int64_t>(0, std::llround(limit_ * 10) - Between(0, 1));  // at the limit
        // The decimal exponent of the boundary, about (k + 0.5) / 10.
        const int e = int(std::floor(std::log10(double(k) + 0.5))) - 1;
        std::int64_t scale = 1;
        for (int j = 0; j < 13 - e; ++j)
            scale *= 10;
        const std::int64_t w5 = ((2 * k + 1) * scale - 1) * 5;  // the boundary times 10^(15-e)
        std::string text = std::to_string(w5);
        const std::size_t decimals = std::size_t(15 - e);
        if (text.size() <= decimals) text.insert(0, decimals + 1 - text.size(), '0');
        text.insert(text.size() - decimals, ".");
        double v = std::strtod(text.c_str(), nullptr);
        for (std::int64_t n = Between(-3, 3); n != 0; n += n > 0 ? -1 : 1)
            v = std::nextafter(
                v, n > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity());
        return Between(0, 1) ? v : -v;
    }

    double Other(double room, int i)
    {
        switch (Between(0, 9)) {
        case 0:
        case 1:
        case 2: return room + NearBoundary();
        case 3: return room + Hundredths(Between(-60000, 60000) * 10 + 5);  // a drift at a decimal half
        case 4: return room + Hundredths(Between(-300000, 300000));
        case 5: {
            // Nearly equal readings, a few units of the 15th digit apart: "0.0" or "-0.0".
            const double unit = room == 0 ? 1e-300 : std::pow(10.0, std::floor(std::log10(std::fabs(room))) - 14);
            return room + double(Between(1, 9)) * (i % 2 ? unit : -unit);
        }
        case 6: return room + Uniform(-1, 1) * std::pow(10.0, Uniform(13, 15.9));  // beyond any reading, below 2^53
        case 7: return Uniform(-1, 1) * std::pow(10.0, double(Between(-3, 12)));
        default: return room + Hundredths(Between(-2000, 2000));
        }
    }

    std::mt19937_64 random_;
    double limit_;
};

TEST_F(TemplateContentTest, AReportsColoursAndPagesAreTheTemplatesAnchoredAtTheirCells)
{
    Seed();
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied);
    const auto layout = XlsxLayout(Expected(), SharedProfile(), folder / "xlsx");
    ASSERT_FALSE(layout.empty());
    // The failing row itself, from component 1 on: the condition reads row 3 for the row starting at A3.
    EXPECT_TRUE(Has(layout, "cf\t1\tA3:G770\texpression\t\t$H3=\"不合格\"\tFFFF0000\t"));
    EXPECT_TRUE(Has(layout, "cf\t1\tH3:H770\tcellIs\tequal\t\"合格\"\tFF00B050\tFFC6EFCE"));
    EXPECT_TRUE(Has(layout, "cf\t1\tH3:H770\tcellIs\tequal\t\"不合格\"\tFFFF0000\tFFFFC7CE"));
    EXPECT_TRUE(Has(layout, "cf\t2\tD2:D8\texpression\t\t$D2>0\tFFFF0000\t"));
    EXPECT_TRUE(Has(layout, "cf\t3\tB2:G129\tcellIs\tequal\t\"合格\"\tFF00B050\tFFC6EFCE"));
    EXPECT_TRUE(Has(layout, "cf\t3\tB2:G129\tcellIs\tequal\t\"不合格\"\tFFFF0000\tFFFFC7CE"));
    EXPECT_EQ(std::count_if(layout.begin(), layout.end(), [](const std::string& l) { return l.starts_with("cf\t"); }),
              6);

    // A to I one page wide with the two title rows on every page; the other sheets one page each,
    // numbered on from the first sheet's pages.
    EXPECT_TRUE(Has(layout, "fit\t1\ttrue\t1\t0\t1"));
    EXPECT_TRUE(Has(layout, "name\t1\t_xlnm.Print_Area\t试验报告!$A$1:$I$770"));
    EXPECT_TRUE(Has(layout, "name\t1\t_xlnm.Print_Titles\t试验报告!$1:$2"));
    EXPECT_TRUE(Has(layout, "hidden\t1\t10\t37"));  // J on: the board and the drifts' working, never printed
    EXPECT_TRUE(Has(layout, "fit\t2\ttrue\t1\t1\t"));
    EXPECT_TRUE(Has(layout, "name\t2\t_xlnm.Print_Area\t合格率!$A$1:$E$8"));
    EXPECT_TRUE(Has(layout, "fit\t3\ttrue\t1\t1\t"));
    EXPECT_TRUE(Has(layout, "name\t3\t_xlnm.Print_Area\t板位图!$A$1:$G$129"));
    for (int sheet = 1; sheet <= 3; ++sheet)
        EXPECT_TRUE(Has(layout, "footer\t" + std::to_string(sheet) + "\t&C第 &P 页，共 &N 页")) << sheet;
}

// Three reports of 768 rows: every drift and verdict the office works out
// from the template, after loading and as stored, is the results query's.
TEST_F(TemplateContentTest, DriftsAndVerdictsAreTheResultsForEveryKindOfReading)
{
    int compared = 0, mismatches = 0;
    const double limits[] = {11.2, 0, 893.8};
    for (unsigned round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        params.DiffLimit = limits[round];
        Pairs pairs(19 + round, params.DiffLimit);
        SetReadings(pairs.Rows(768));
        clock.now = {2010, 6, 17, 14, 5, int(9 + round)};
        const auto r = Report();
        ASSERT_EQ(r.outcome, ReportOutcome::Copied);
        const auto sheets = Recalculated(r.file, SharedProfile(), folder / ("csv" + std::to_string(round)));
        ASSERT_EQ(sheets.size(), 3u);
        const Cells stored = ReadBack(r.file);
        const auto rows = Results();
        ASSERT_EQ(rows.size(), 768u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int row = FirstDataRow + int(i);
            const auto& x = rows[i];
            const std::string expected[] = {x.cz1, x.cz2, x.jy};
            for (int j = 0; j < 3; ++j) {
                const int column = 6 + j;
                const std::string shown = At(sheets[0], row, column);
                ++compared;
                if (shown != expected[j]) {
                    if (++mismatches <= 20)
                        ADD_FAILURE() << "h=" << x.h << " a=" << CellOf(x.a) << " b=" << CellOf(x.b)
                                      << " c=" << CellOf(x.c) << " column " << column << ": the template gives \""
                                      << shown << "\", the results \"" << expected[j] << "\"";
                }
                EXPECT_EQ(stored.At(1, row, column), shown.empty() ? "" : "'" + shown) << "h=" << x.h;
            }
        }
    }
    std::cout << "[ drifts   ] " << compared << " cells compared, " << mismatches << " differ\n";
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
