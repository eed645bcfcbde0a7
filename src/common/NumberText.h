#pragma once
#include <string>

namespace driftsort {

// The general number format used in titles, report cells and query texts:
// at most 15 significant digits, no trailing zeros or point, exponent only
// below 0.00001 in magnitude or beyond 15 integer digits.
std::string NumberText(double value);

}  // namespace driftsort
