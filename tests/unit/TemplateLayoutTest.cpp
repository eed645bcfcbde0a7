// The template's formulas within what an Excel 97 workbook holds: the
// stations open reports with Excel, which refuses longer or deeper formulas.
#include "TemplateLayout.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace driftsort {
namespace {

// The deepest nesting of function calls, outside string literals.
int FunctionDepth(const std::string& formula)
{
    std::vector<bool> calls;  // per open parenthesis: a function's own?
    int depth = 0, deepest = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < formula.size(); ++i) {
        const char c = formula[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') {
            const bool call =
                i > 0 && (std::isalnum(static_cast<unsigned char>(formula[i - 1])) || formula[i - 1] == '.');
            calls.push_back(call);
            depth += call;
            deepest = std::max(deepest, depth);
        } else if (c == ')' && !calls.empty()) {
            depth -= calls.back();
            calls.pop_back();
        }
    }
    return deepest;
}

TEST(TemplateLayoutTest, ColumnNames)
{
    EXPECT_EQ(ColumnName(1), "A");
    EXPECT_EQ(ColumnName(26), "Z");
    EXPECT_EQ(ColumnName(27), "AA");
    EXPECT_EQ(ColumnName(37), "AK");
    EXPECT_EQ(ColumnName(256), "IV");
}

TEST(TemplateLayoutTest, EveryFormulaFitsAnExcel97Workbook)
{
    std::vector<TemplateCell> cells = ReportSheetTitles();
    for (int row : {FirstDataRow, LastReportRow})
        for (auto& c : ReportRowFormulas(row))
            cells.push_back(c);
    for (auto* sheet : {YieldSheet, MapSheet})
        for (auto& c : sheet())
            cells.push_back(c);
    int formulas = 0;
    for (const auto& c : cells) {
        EXPECT_LE(c.column, 256) << c.text;  // column IV
        EXPECT_LE(c.row, 65536) << c.text;
        if (c.text.empty() || c.text[0] != '=') continue;
        ++formulas;
        SCOPED_TRACE(ColumnName(c.column) + std::to_string(c.row) + " " + c.text);
        EXPECT_LE(c.text.size(), 1024u);
        EXPECT_LE(FunctionDepth(c.text), 7);
    }
    EXPECT_GT(formulas, 2 * 28);
    EXPECT_LE(LastHiddenColumn(), 256);
    EXPECT_EQ(FunctionDepth("=IF(A1;IF(B1;ROUND((C1);1);\"(\");0)"), 3);
}

}  // namespace
}  // namespace driftsort
