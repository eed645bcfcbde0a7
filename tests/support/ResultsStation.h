#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Readings.h"
#include "TempFolder.h"
#include "common/InstallationFiles.h"
#include "common/Log.h"
#include "store/DatabaseConnections.h"
#include "store/ResultsDataset.h"

namespace driftsort::test {

// A station's folder (installation.ini, the blank and the working database)
// with the results dataset on the working database and its query at a limit
// of 11.2 mV, not yet open; what is logged is kept.
struct ResultsStation {
    explicit ResultsStation(int components);
    ~ResultsStation();

    // Readings written into the working file past the dataset.
    void Store(const std::vector<Readings>& rows);
    // Rows of component h in the working file, not in the dataset's kept rows.
    int RowsInFile(int h);
    // Component h's reading posted through the dataset, as a batch posts it.
    void Post(std::int64_t h, const char* column, const char* text);
    // The dataset's row of component h; -1 when it has none.
    int RowOf(int h) const;

    TempFolder folder;
    std::filesystem::path db = folder / MeasurementDb;
    std::filesystem::path blank = folder / BlankDb;
    DatabaseConnections connections;
    ResultsDataset dataset{connections};
    MemoryLog log;
};

}  // namespace driftsort::test
