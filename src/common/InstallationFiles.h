#pragma once

namespace driftsort {

// The files of an installation's folder.
inline constexpr const char* MeasurementDb = "DData.mdb";     // the working database
inline constexpr const char* BlankDb = "DDatak.mdb";          // one row per component, no readings
inline constexpr const char* ReportTemplate = "DReport.xls";  // the workbook each report is written into

}  // namespace driftsort
