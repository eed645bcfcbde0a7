#include "TemplateLayout.h"

#include "common/WorkingParameters.h"

namespace driftsort {

namespace {

std::string R(int row) { return std::to_string(row); }

// A range of the first sheet's data rows in one column, absolute.
std::string Rows(char column)
{
    return std::string("$'") + ReportSheetName + "'.$" + column + "$" + R(FirstDataRow) + ":$" + column + "$" +
           R(LastReportRow);
}

// The limit's value and the offset its exact comparison uses, beside the
// drift columns; the room reading's offset in the data rows.
constexpr int SharedColumn = 11;  // K
const std::string LimitValue = "$K$1", LimitOffset = "$K$2";

// The hidden columns of one drift, from its first one.
struct Chain {
    int first;
    std::string Col(int i, int row) const { return ColumnName(first + i) + R(row); }
};
enum ChainColumn {
    Diff,      // the difference, exact; "INF"/"-INF" when it overflows, "" without both readings
    Scale,     // 13 - the decimal exponent of |diff| from 0.04 to 1E13, -1 above, 0 below or none
    Whole,     // an integer near |diff|: |diff| rounded (0 for small values), or its floor when large
    Fraction,  // |diff| - Whole, exact
    Tenths,    // floor(10 |diff|), nearly; when large, the decimal exponent - 14
    FiveHigh,  // 5^(Scale+1) in two limbs of 17 bits
    FiveLow,
    FracHigh,  // Fraction in two halves of 26 and 27 bits
    FracLow,
    Side,     // the sign says on which side of the next half |diff| lies, to 15 digits
    Rounded,  // |drift| in tenths; -1 where LargeText or Diff says it
    LargeText,
    Within,  // the drift read back as a number lies within the limit; "" without a drift
    ChainLength
};
constexpr int ChainLength_ = ChainLength;
constexpr Chain Chains[] = {{SharedColumn + 1}, {SharedColumn + 1 + ChainLength_}};

// The one-decimal text of minuend - room as the platform's automation number
// format writes it (the decimal value to 15 significant digits, then to one
// decimal, each a half away from zero), in formulas that give it exactly in
// the office too. The office's own ROUND, INT, comparisons and differences
// are approximate in the last bits (they round to 15 digits through a binary
// product, or treat nearly equal values as equal), so every step here either
// works on values of at most 45 significant bits, where they are exact, or is
// plain IEEE arithmetic arranged to be exact:
// - the difference of nearly equal readings through an offset that keeps it
//   away from cancellation;
// - floor(10 |diff|) taken roughly; the rounded drift is that or one more,
//   depending on whether |diff| reaches the decimal boundary
//   (k + 0.5) / 10 - u/2 (u: the unit of the 15th digit);
// - that decision as the sign of an exact sum: with |diff| = Whole +
//   Fraction and d = k - 10 Whole, |diff| reaches it when
//   Fraction * 2^(n+2) * 5^(n+1) - (2d + 1) * 10^n + 1 >= 0 (n = 13 -
//   exponent), summed from products of 26/27-bit halves and 17-bit limbs,
//   largest first, so that each partial sum is exact.
// Above 1E13 the integer part is exact in the office, and the digits are
// worked out from it; above 2^53 the office's own rounding to 15 digits
// stands (drifts of more than 9E15 mV).
std::vector<TemplateCell> DriftChain(const Chain& c, int row, const std::string& minuend, int textColumn)
{
    const std::string r = R(row), room = "C" + r, m = minuend + r, offset = "K" + r;
    auto at = [&](int i) { return c.Col(i, row); };
    const std::string x = at(Diff), a = "ABS(" + x + ")", n = at(Scale), whole = at(Whole), frac = at(Fraction),
                      k = at(Tenths), p = at(FiveHigh), q = at(FiveLow), fh = at(FracHigh), fl = at(FracLow),
                      s = at(Side), rounded = at(Rounded), large = at(LargeText);
    const std::string text = ColumnName(textColumn) + r;
    const std::string lowOffset = "POWER(2;INT(LOG(ABS(" + frac + ");2))-24)";
    // The drift's text read back as a number, as the results query reads it;
    // the office reads no texts of hundreds of digits, whose drifts are huge.
    const std::string shown = "IF(ISERROR(VALUE(" + text + "));" + a + ";ABS(VALUE(" + text + ")))";
    std::vector<TemplateCell> cells{
        {row, c.first + Diff,
         "=IF(AND(ISNUMBER(" + room + ");ISNUMBER(" + m + "));IF(ISERROR(" + m + "-" + room + ");IF(" + m + ">" + room +
             ";\"INF\";\"-INF\");IF(OR(" + offset + "=0;" + m + "-" + room + "<>0);" + m + "-" + room + ";(" + m +
             "-(" + room + "-" + offset + "))-" + offset + "));\"\")"},
        {row, c.first + Scale,
         "=IF(ISNUMBER(" + x + ");IF(" + a + "<0.04;0;IF(" + a + "<1E+013;13-INT(LOG10(" + a + "));-1));0)"},
        {row, c.first + Whole,
         "=IF(" + n + ">0;(" + a + "+4503599627370496)-4503599627370496;IF(" + n + "<0;INT(" + a + ");0))"},
        {row, c.first + Fraction,
         "=IF(" + n + ">0;IF(" + whole + "=0;" + a + ";(" + a + "-(" + whole + "-1))-1);IF(" + n + "<0;(" + a + "-(" +
             whole + "-64))-64;0))"},
        {row, c.first + Tenths, "=IF(" + n + ">0;INT(" + a + "*10);IF(" + n + "<0;INT(LOG10(" + a + "))-14;0))"},
        {row, c.first + FiveHigh, "=IF(" + n + ">0;INT(POWER(5;" + n + "+1)/131072);0)"},
        {row, c.first + FiveLow, "=IF(" + n + ">0;POWER(5;" + n + "+1)-" + p + "*131072;0)"},
        {row, c.first + FracHigh, "=IF(" + n + ">0;" + frac + "*134217729-(" + frac + "*134217729-" + frac + ");0)"},
        {row, c.first + FracLow,
         "=IF(OR(" + n + "<=0;" + frac + "=0);0;(" + frac + "-(" + fh + "-" + lowOffset + "))-" + lowOffset + ")"},
        {row, c.first + Side,
         "=IF(" + n + ">0;((((" + fh + "*" + p + "*POWER(2;" + n + "+19)-(2*(" + k + "-10*" + whole + ")+1)*POWER(10;" +
             n + "))+" + fh + "*" + q + "*POWER(2;" + n + "+2))+" + fl + "*" + p + "*POWER(2;" + n + "+19))+" + fl +
             "*" + q + "*POWER(2;" + n + "+2))+1;0)"},
        {row, c.first + Rounded,
         "=IF(ISNUMBER(" + x + ");IF(" + n + ">0;" + k + "+(" + s + ">=0);IF(" + n + "=0;0;-1));-1)"},
        {row, c.first + LargeText,
         "=IF(" + n + "<0;IF(" + a + "<1E+014;TEXT(" + whole + "+INT(INT(10*" + frac +
             "+0.5)/10);\"0\")&\".\"&TEXT(MOD(INT(10*" + frac + "+0.5);10);\"0\");IF(" + a + "<1E+015;TEXT(" + whole +
             "+(" + frac + ">=0.5);\"0\")&\".0\";IF(" + a + "<9007199254740992;TEXT(INT(" + whole + "/10)+(((" + whole +
             "-(10*INT(" + whole + "/10)-64))-64+" + frac + ")>=5);\"0\")&\"0.0\";TEXT(ROUND(" + a + "/10^" + k +
             ";0);\"0\")&REPT(\"0\";" + k + ")&\".0\")));\"\")"},
        {row, c.first + Within,
         "=IF(" + text + "=\"\";\"\";IF(ISTEXT(" + x + ");0;IF(" + LimitValue + "=0;" + shown + "=0;(" + shown + "-(" +
             LimitValue + "-" + LimitOffset + "))-" + LimitOffset + "<=0)))"},
        {row, textColumn,
         "=IF(ISTEXT(" + x + ");" + x + ";IF(" + x + "<0;\"-\";\"\")&IF(" + rounded + ">=0;TEXT(INT(" + rounded +
             "/10);\"0\")&\".\"&TEXT(" + rounded + "-10*INT(" + rounded + "/10);\"0\");" + large + "))"},
    };
    return cells;
}

}  // namespace

std::string ColumnName(int column)
{
    std::string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), char('A' + (column - 1) % 26));
    return name;
}

int LastHiddenColumn() { return Chains[1].first + ChainLength_ - 1; }

std::vector<TemplateCell> ReportSheetTitles()
{
    // Until the first report, the headers of the settings file's defaults.
    std::vector<TemplateCell> cells{
        {1, 1, "ISO124P 试验报告"},
        {1, LimitColumn, "差值限(mv)"},
        {2, 1, "元器件"},
        {2, 2, "板-位"},
        {2, VerdictColumn, "检验"},
        {2, BoardColumn, "板"},
        // The limit as a number, and a power of two far below it.
        {1, SharedColumn, "=VALUE($I$2)"},
        {2, SharedColumn, "=IF(" + LimitValue + ">0;POWER(2;MAX(INT(LOG(" + LimitValue + ";2))-40;-1022));0)"}};
    for (const auto& h : ReportHeaders(WorkingParameters{25, -45, 85, 768, 11.2}))
        cells.push_back({h.row, h.column, h.text});
    return cells;
}

std::vector<TemplateCell> ReportRowFormulas(int row)
{
    const std::string r = R(row);
    const std::string a = "A" + r, c = "C" + r, d = "D" + r, e = "E" + r;
    std::vector<TemplateCell> cells{
        {row, 2,
         "=IF(AND(ISNUMBER(" + a + ");" + a + ">=1;" + a + "<=768;" + a + "=INT(" + a + "));INT((" + a +
             "-1)/128)+1&\"-\"&TEXT(MOD(" + a + "-1;128)+1;\"000\");\"\")"},
        {row, BoardColumn, "=IF(AND(ISNUMBER(" + a + ");" + a + ">=1;" + a + "<=768);INT((" + a + "-1)/128)+1;\"\")"},
        // A power of two 2^40 below the room reading: the nearly equal readings' difference goes through it.
        {row, SharedColumn,
         "=IF(AND(ISNUMBER(" + c + ");" + c + "<>0);SIGN(" + c + ")*POWER(2;MAX(INT(LOG(ABS(" + c +
             ");2))-40;-1022));0)"},
    };
    const char* minuends[] = {"D", "E"};
    for (int i = 0; i < 2; ++i)
        for (auto& cell : DriftChain(Chains[i], row, minuends[i], DriftColumns[i]))
            cells.push_back(std::move(cell));
    // Each reading strictly inside +-8000 mV, compared exactly; the drifts as the results query reads them.
    const std::string v1 = Chains[0].Col(Within, row), v2 = Chains[1].Col(Within, row);
    auto inRange = [](const std::string& cell) { return "(ABS(" + cell + ")-7999)-1<0"; };
    cells.push_back({row, VerdictColumn,
                     "=IF(OR(" + v1 + "=\"\";" + v2 + "=\"\");\"\";IF(AND(" + v1 + ";" + v2 + ";" + inRange(c) + ";" +
                         inRange(d) + ";" + inRange(e) + ");\"合格\";\"不合格\"))"});
    return cells;
}

std::vector<TemplateCell> YieldSheet()
{
    std::vector<TemplateCell> cells{
        {1, 1, "板"}, {1, 2, "测量数"}, {1, 3, "合格数"}, {1, 4, "不合格数"}, {1, 5, "合格率"}};
    for (int k = 1; k <= Boards; ++k) {
        const int row = k + 1;
        const std::string r = R(row);
        cells.push_back({row, 1, std::to_string(k)});
        cells.push_back({row, 2, "=C" + r + "+D" + r});
        cells.push_back({row, 3, "=SUMPRODUCT((" + Rows('J') + "=A" + r + ")*(" + Rows('H') + "=\"合格\"))"});
        cells.push_back({row, 4, "=SUMPRODUCT((" + Rows('J') + "=A" + r + ")*(" + Rows('H') + "=\"不合格\"))"});
        cells.push_back({row, 5, "=IF(B" + r + ">0;C" + r + "/B" + r + ";\"\")"});
    }
    const int total = Boards + 2;
    const std::string t = R(total), last = R(Boards + 1);
    cells.push_back({total, 1, "合计"});
    for (char col : std::string("BCD"))
        cells.push_back({total, col - 'A' + 1, std::string("=SUM(") + col + "2:" + col + last + ")"});
    cells.push_back({total, 5, "=IF(B" + t + ">0;C" + t + "/B" + t + ";\"\")"});
    return cells;
}

std::vector<TemplateCell> MapSheet()
{
    std::vector<TemplateCell> cells{{1, 1, "位置"}};
    for (int k = 1; k <= Boards; ++k)
        cells.push_back({1, k + 1, "板" + std::to_string(k)});
    for (int p = 1; p <= Positions; ++p) {
        cells.push_back({p + 1, 1, std::to_string(p)});
        for (int k = 1; k <= Boards; ++k) {
            // Found by component number, so a deleted row leaves its cell empty.
            const std::string match = "MATCH(" + std::to_string((k - 1) * Positions + p) + ";" + Rows('A') + ";0)";
            cells.push_back({p + 1, k + 1, "=IF(ISNA(" + match + ");\"\";INDEX(" + Rows('H') + ";" + match + "))"});
        }
    }
    return cells;
}

std::vector<TemplateCondition> TemplateConditions()
{
    const int first = FirstDataRow, last = LastReportRow;
    const std::string pass = "\"合格\"", fail = "\"不合格\"";
    return {
        // A failing component's row red, its verdict red on red, a passing verdict green on green.
        {0, first, 1, last, VerdictColumn - 1, false, "$H" + R(first) + "=" + fail, "DriftFail"},
        {0, first, VerdictColumn, last, VerdictColumn, true, pass, "VerdictPass"},
        {0, first, VerdictColumn, last, VerdictColumn, true, fail, "VerdictFail"},
        // The count of failing components of a board, and of all, when there are any.
        {1, 2, 4, Boards + 2, 4, false, "$D2>0", "DriftFail"},
        {2, 2, 2, Positions + 1, Boards + 1, true, pass, "VerdictPass"},
        {2, 2, 2, Positions + 1, Boards + 1, true, fail, "VerdictFail"},
    };
}

}  // namespace driftsort
