#pragma once
#include <string>
#include <vector>

#include "reports/ReportLayout.h"

namespace driftsort {

// The report template, described as cells and formulas in the office's API
// syntax (English names, ";" between arguments). Rows and columns count from 1.
inline constexpr const char* YieldSheetName = "合格率";
inline constexpr const char* MapSheetName = "板位图";
inline constexpr int Boards = 6;
inline constexpr int Positions = 128;

struct TemplateCell {
    int row;
    int column;
    std::string text;  // a title, or a formula starting with "="
};

// The first sheet: titles, and the hidden cells the rows' formulas share.
std::vector<TemplateCell> ReportSheetTitles();
// The formulas of one data row: B, F, G, H, the hidden board column J and
// the hidden columns that work out the drifts (see TemplateLayout.cpp).
std::vector<TemplateCell> ReportRowFormulas(int row);
std::vector<TemplateCell> YieldSheet();
std::vector<TemplateCell> MapSheet();

// Columns of the first sheet.
inline constexpr int DriftColumns[] = {6, 7};  // F, G
inline constexpr int VerdictColumn = 8;        // H
inline constexpr int LimitColumn = 9;          // I, the limit's text in I2
inline constexpr int BoardColumn = 10;         // J, hidden
// The hidden columns of the drift formulas, J to this one.
int LastHiddenColumn();
inline constexpr int LastReportRow = FirstDataRow + TemplateDataRows - 1;

// A conditional format, anchored at the top left cell of its range: a
// formula's relative references are read from there.
struct TemplateCondition {
    int sheet;  // 0, 1, 2
    int firstRow, firstColumn, lastRow, lastColumn;
    bool equals;  // the cell equals formula; otherwise formula is a condition
    std::string formula;
    const char* style;
};
std::vector<TemplateCondition> TemplateConditions();

// "A", "Z", "AA": the name of a column.
std::string ColumnName(int column);

}  // namespace driftsort
