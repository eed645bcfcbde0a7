#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "Figures.h"

namespace driftsort::bench {

struct FleetOptions {
    std::filesystem::path work;
    std::string password;
    int runs = 15;       // uploads of one run, each side
    int stations = 100;  // sending at once
    int manyRuns = 3;
};

// fleet-upload: one round of the upload for a new kept run of 768
// components (connect, the schema's version, the station's runs, the run
// read from its file and sent in one transaction, disconnect), against psql
// inserting the same rows with COPY in one transaction, from its start to its
// end. fleet-N: N stations each sending such a run at the same moment, until
// the last is stored, against one station alone. Both on the server of ./x
// bench (DRIFTSORT_PG_*); skipped without one.
std::vector<Figure> MeasureFleet(const FleetOptions& options);

}  // namespace driftsort::bench
