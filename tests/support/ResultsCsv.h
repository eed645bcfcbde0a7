#pragma once
#include <map>
#include <string>
#include <vector>

namespace driftsort::test {

// The fields of one line of comma-separated values (no quoting).
std::vector<std::string> SplitCsvLine(const std::string& line);

// h -> its seven fields (h, a, b, c, cz1, cz2, jy), from what driftsort-results
// prints: the header first, each line ended by CR LF. A line that breaks
// these rules is a test failure.
std::map<int, std::vector<std::string>> ResultRows(const std::string& csv);

}  // namespace driftsort::test
