#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Readings.h"

namespace driftsort::test {

// Readings that pass at any limit, and ones that fail by a drift of 50 mV.
inline Readings Passing(int h) { return {h, 100, 100, 100}; }
inline Readings Failing(int h) { return {h, 100, 150, 100}; }

// The labels of components first … first+count-1, with the suffix.
std::vector<std::string> Labels(int first, int count, const char* suffix);

// A list and what each of its jobs prints, line by line; the same cases for
// every platform's printing.
struct ListCase {
    const char* name;
    std::vector<Readings> readings;
    const char* verdict;  // "不合格" or "合格"
    double limit;
    std::vector<std::vector<std::string>> jobs;
};
std::vector<ListCase> ListCases();

}  // namespace driftsort::test
