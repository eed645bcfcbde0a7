#include "TemplateLayout.h"

#include "common/WorkingParameters.h"
#include "reports/ReportLayout.h"

namespace driftsort {

namespace {

std::string R(int row) { return std::to_string(row); }

// A range of the first sheet's data rows in one column, absolute.
std::string Rows(char column)
{
    const std::string first = R(FirstDataRow), last = R(FirstDataRow + TemplateDataRows - 1);
    return std::string("$'") + ReportSheetName + "'.$" + column + "$" + first + ":$" + column + "$" + last;
}

}  // namespace

std::vector<TemplateCell> ReportSheetTitles()
{
    // Until the first report, the headers of the settings file's defaults.
    std::vector<TemplateCell> cells{{1, 1, "ISO124P 试验报告"},
                                    {1, 9, "差值限(mv)"},
                                    {2, 1, "元器件"},
                                    {2, 2, "板-位"},
                                    {2, 8, "检验"},
                                    {2, 10, "板"}};
    for (const auto& h : ReportHeaders(WorkingParameters{25, -45, 85, 768, 11.2}))
        cells.push_back({h.row, h.column, h.text});
    return cells;
}

std::vector<TemplateCell> ReportRowFormulas(int row)
{
    const std::string r = R(row);
    const std::string a = "A" + r, c = "C" + r, d = "D" + r, e = "E" + r, f = "F" + r, g = "G" + r;
    // The drifts are rounded to one decimal before they meet the limit, as the
    // results query's format(...,'0.0') does. At exact decimal halves the two
    // may part: the database formats the binary value and rounds a tie to even
    // (100.25 - 100 gives 0.2), the office's ROUND takes the decimal value and
    // rounds away from zero (0.3). A verdict differs only when such a drift
    // sits exactly 0.05 from the limit.
    return {
        {row, 2,
         "=IF(AND(ISNUMBER(" + a + ");" + a + ">=1;" + a + "<=768;" + a + "=INT(" + a + "));INT((" + a +
             "-1)/128)+1&\"-\"&TEXT(MOD(" + a + "-1;128)+1;\"000\");\"\")"},
        {row, 6, "=IF(AND(ISNUMBER(" + c + ");ISNUMBER(" + d + "));ROUND(" + d + "-" + c + ";1);\"\")"},
        {row, 7, "=IF(AND(ISNUMBER(" + c + ");ISNUMBER(" + e + "));ROUND(" + e + "-" + c + ";1);\"\")"},
        // Each reading strictly inside +-8000 mV; the limit in I2 is a text.
        {row, 8,
         "=IF(AND(ISNUMBER(" + f + ");ISNUMBER(" + g + "));IF(AND(ABS(" + f + ")<=VALUE($I$2);ABS(" + g +
             ")<=VALUE($I$2);ABS(" + c + ")<8000;ABS(" + d + ")<8000;ABS(" + e + ")<8000);\"合格\";\"不合格\");\"\")"},
        {row, 10, "=IF(AND(ISNUMBER(" + a + ");" + a + ">=1;" + a + "<=768);INT((" + a + "-1)/128)+1;\"\")"},
    };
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

std::string FailingRowCondition() { return "$H" + R(FirstDataRow) + "=\"不合格\""; }

}  // namespace driftsort
