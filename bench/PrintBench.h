#pragma once
#include "Figures.h"

namespace driftsort::bench {

struct PrintOptions {
    int runs = 21;       // a job is cheap and its time spreads
    bool warmUp = true;  // one untimed job of each first: fonts and the server's first filter run
};

// One page of the fail list (components 1 … 42) printed through the
// program's print path, taking turns with a bare QPrinter job of the same
// page, each timed until CUPS has accepted its job. Skipped when there is
// no default printer. The first two jobs' PDFs, when the CUPS server of ./x
// writes them to DRIFTSORT_PRINT_OUT, must hold the same words at the same
// places.
Figure MeasurePrint(const PrintOptions& options);

}  // namespace driftsort::bench
