#pragma once

namespace driftsort {

// The verdicts the results query writes into jy; the grid, the printed lists
// and the channel's commands select by them.
inline constexpr const char* PassVerdict = "合格";
inline constexpr const char* FailVerdict = "不合格";

}  // namespace driftsort
