#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/WorkingParameters.h"

namespace driftsort {

// The name of the template's first sheet, the one a report fills.
inline constexpr const char* ReportSheetName = "试验报告";

// Where the report writes on the first sheet.
inline constexpr int FirstDataRow = 3;
inline constexpr int ComponentColumn = 1;  // A: h of each exported row
inline constexpr int ReadingsColumn = 3;   // C, D, E: a, b, c
// The template's rows for readings: six boards of 128 positions.
inline constexpr int TemplateDataRows = 768;

// "yyyy年mm月dd日"
std::string DayFolderName(const LocalTime& t);
// "hh时nn分ss秒_<MaxComponent>.xls"
// hh时nn分ss秒: the time part of the names of reports and list copies.
std::string TimeOfDayName(const LocalTime& t);
std::string ReportFileName(const LocalTime& t, std::int32_t MaxComponent);

struct HeaderCell {
    int row;
    int column;
    std::string text;
    bool operator==(const HeaderCell&) const = default;
};

// C2, D2, E2, F2, G2, I2, in the order they are written.
std::vector<HeaderCell> ReportHeaders(const WorkingParameters& p);

}  // namespace driftsort
