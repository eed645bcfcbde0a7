#pragma once
#include <string>
#include <vector>

namespace driftsort {

// The report template, described as cells and formulas in the office's API
// syntax (English names, ";" between arguments). Rows and columns count from 1.
inline constexpr const char* ReportSheetName = "试验报告";
inline constexpr const char* YieldSheetName = "合格率";
inline constexpr const char* MapSheetName = "板位图";
inline constexpr int Boards = 6;
inline constexpr int Positions = 128;

struct TemplateCell {
    int row;
    int column;
    std::string text;  // a title, or a formula starting with "="
};

// The first sheet: titles and one formula row per component row.
std::vector<TemplateCell> ReportSheetTitles();
// The formulas of one data row (B, F, G, H and the hidden board column J).
std::vector<TemplateCell> ReportRowFormulas(int row);
std::vector<TemplateCell> YieldSheet();
std::vector<TemplateCell> MapSheet();

// Rows the conditional formats look at, as a condition on the row's verdict.
std::string FailingRowCondition();  // for A3 on the first sheet

}  // namespace driftsort
