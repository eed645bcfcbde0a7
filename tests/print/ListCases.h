#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace driftsort {
class DatabaseConnections;
}

namespace driftsort::test {

struct Reading {
    int h;
    std::optional<double> a, b, c;
};

// Readings that pass at any limit, and ones that fail by a drift of 50 mV.
inline Reading Passing(int h) { return {h, 100, 100, 100}; }
inline Reading Failing(int h) { return {h, 100, 150, 100}; }

// The labels of components first … first+count-1, with the suffix.
std::vector<std::string> Labels(int first, int count, const char* suffix);

void ClearReadings(DatabaseConnections& connections, const std::filesystem::path& db);
void StoreReadings(DatabaseConnections& connections, const std::filesystem::path& db,
                   const std::vector<Reading>& readings);

// A list and what each of its jobs prints, line by line; the same cases for
// every platform's printing.
struct ListCase {
    const char* name;
    std::vector<Reading> readings;
    const char* verdict;  // "不合格" or "合格"
    double limit;
    std::vector<std::vector<std::string>> jobs;
};
std::vector<ListCase> ListCases();

}  // namespace driftsort::test
