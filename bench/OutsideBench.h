#pragma once
#include <filesystem>
#include <string>

#include "Figures.h"

namespace driftsort::bench {

struct OutsideOptions {
    std::filesystem::path install;  // made by ./x install
    std::filesystem::path writer;   // driftsort-bench-writer
    std::filesystem::path work;     // the bound's database and the error output, on the installation's disk
    std::string password;
    int batchesPerTemperature = 48;
    int slowDiskBatches = 32;
    int syncDelayMs = 10;
    double diffLimit = 11.2;
};

// The installed program driven over the session bus, batch after batch on
// its 500 ms poll, timed by a client of the bus (BusProbe) from the tick's
// start to the "0" of shua (ingest-outside) and to the program's next answer
// (tick-outside); in turns with driftsort-bench-writer, a raw SQLCipher
// writer on a copy of the same blank database beside it, on the same
// rhythm, whose one durable commit of the sixteen rows is the bound (with
// the results query after it for the tick).
void MeasureOutside(const OutsideOptions& options, Figure& ingest, Figure& tick);

// The same ingest with every fdatasync and fsync of the program and of the
// bound delayed by syncDelayMs (strace's fault injection), as on a station
// disk whose sync is slow. Skipped when strace cannot trace here.
Figure MeasureSlowDisk(const OutsideOptions& options);

}  // namespace driftsort::bench
