#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "store/RunFiles.h"

namespace driftsort {

// How long to wait before the next attempt while the server cannot be
// reached: from first, doubled after each failure up to most, each wait
// spread by up to a fifth either way so that stations that lost the same
// server do not all come back in the same instant.
class Backoff {
public:
    using Duration = std::chrono::milliseconds;
    // random() gives a number in [0, 1).
    Backoff(Duration first, Duration most, std::function<double()> random);

    Duration NextWait();  // after a failure
    void Reset();         // after a success
    int Failures() const { return failures_; }

private:
    Duration first_, most_, base_;
    std::function<double()> random_;
    int failures_ = 0;
};

// The kept runs that the server does not hold yet, in their order: every
// run whose name (RunName) is neither among held nor among skipped (those
// that could not be read or that the server refused).
std::vector<ArchivedRun> PendingRuns(const std::vector<ArchivedRun>& kept, const std::set<std::string>& held,
                                     const std::set<std::string>& skipped);

}  // namespace driftsort
