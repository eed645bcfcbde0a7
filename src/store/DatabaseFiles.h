#pragma once

namespace driftsort {

// The files of an installation's folder.
inline constexpr const char* MeasurementDbName = "DData.mdb";  // the working database
inline constexpr const char* BlankDbName = "DDatak.mdb";       // one row per component, no readings

}  // namespace driftsort
