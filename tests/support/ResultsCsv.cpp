/*
 * Parses printed results into rows keyed by component, recording format errors as test failures
 * without stopping. A wrong header is reported and reading goes on; a malformed line is reported
 * and skipped, so the remaining rows can still be checked.
 */
#include "ResultsCsv.h"

#include <gtest/gtest.h>

#include <sstream>

namespace driftsort::test {

std::vector<std::string> SplitCsvLine(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it. An empty line thus gives one empty field, and "5,,7"
    // gives three.
    fields.push_back(field);
    return fields;
}

std::map<int, std::vector<std::string>> ResultRows(const std::string& csv)
{
    std::map<int, std::vector<std::string>> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "h,a,b,c,cz1,cz2,jy\r");
    while (std::getline(in, line)) {
        // Each line ends in exactly one CR LF; a second CR would stay in the last field.
        if (line.empty() || line.back() != '\r') {
            ADD_FAILURE() << "a line of driftsort-results does not end in CR LF: " << line;
            continue;
        }
        line.pop_back();
        const auto f = SplitCsvLine(line);
        if (f.size() != 7 || f[0].empty()) {
            ADD_FAILURE() << "a line of driftsort-results does not hold seven fields: " << line;
            continue;
        }
        // A repeated h keeps the later line.
        rows[std::stoi(f[0])] = f;
    }
    return rows;
}

}  // namespace driftsort::test
