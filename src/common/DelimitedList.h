#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace driftsort {

// Splits a comma-delimited text with the double quote as quote character,
// the way the host's lists are written (blanks end unquoted entries).
std::vector<std::string> SplitDelimited(std::string_view text);

// Splits a text into lines at CR, LF or CR LF; a trailing break adds no line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace driftsort
