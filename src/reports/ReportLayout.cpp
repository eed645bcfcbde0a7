/*
 * Builds the names of day folders and files from a local time, and the header texts of the report
 * from the working parameters. The number fields of the names are padded with zeros, so that names
 * sort by time.
 */
#include "reports/ReportLayout.h"

#include <cstdio>

#include "common/NumberText.h"

namespace driftsort {

namespace {
std::string TwoDigits(int v)
{
    char buf[16];
    // 5 becomes "05"; the width is a minimum, so longer numbers are not cut.
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}
}  // namespace

std::string DayFolderName(const LocalTime& t)
{
    char year[16];
    std::snprintf(year, sizeof year, "%04d", t.year);
    return std::string(year) + "年" + TwoDigits(t.month) + "月" + TwoDigits(t.day) + "日";
}

std::string TimeOfDayName(const LocalTime& t)
{
    return TwoDigits(t.hour) + "时" + TwoDigits(t.minute) + "分" + TwoDigits(t.second) + "秒";
}

std::string ReportFileName(const LocalTime& t, std::int32_t MaxComponent)
{
    return TimeOfDayName(t) + "_" + std::to_string(MaxComponent) + ".xls";
}

std::vector<HeaderCell> ReportHeaders(const WorkingParameters& p)
{
    // Shared by F2, G2 and I2, so the three cells show the same limit; I2 holds it without any
    // words.
    const std::string limit = NumberText(p.DiffLimit);
    return {
        {2, 3, NumberText(p.RoomTemp) + "℃测量值(mv)"},
        {2, 4, NumberText(p.LowTemp) + "℃测量值(mv)"},
        {2, 5, NumberText(p.HighTemp) + "℃测量值(mv)"},
        {2, 6, "低温差值(" + limit + "mv)"},
        {2, 7, "高温差值(" + limit + "mv)"},
        {2, 9, limit},
    };
}

}  // namespace driftsort
