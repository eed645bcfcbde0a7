#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "Figures.h"

namespace driftsort::bench {

struct QueryOptions {
    std::filesystem::path work;
    std::string password;
    std::vector<int> rowCounts{768, 7680, 76800};
    int runs = 15;  // per row count; fewer for the larger tables
    double diffLimit = 11.2;
};

// The results query reopened through the program's dataset, taking turns with
// the same rewritten text run directly on the engine, on one table of fully
// measured components per row count: one figure "query-<rows>" each.
std::vector<Figure> MeasureQueries(const QueryOptions& options);

}  // namespace driftsort::bench
