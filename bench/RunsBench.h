#pragma once
#include <filesystem>
#include <string>

#include "Figures.h"

namespace driftsort::bench {

struct RunsOptions {
    std::filesystem::path install;  // made by ./x install: its driftsort-results is timed
    std::filesystem::path work;
    std::string password;
    int archives = 1000;
    int runs = 5;
    double diffLimit = 11.2;
};

// driftsort-results --runs over that many kept runs of 768 measured
// components with their parameters, taking turns with the least work that
// gives the same list: one key derivation, then each archive opened with the
// raw key, its counts read with one statement over the results query, and
// its parameter file read.
Figure MeasureRunsListing(const RunsOptions& options);

}  // namespace driftsort::bench
