/*
 * Decides how long to wait after a failed upload and which runs are still to be sent, without any
 * input or output of its own.
 */
#include "fleet/UploadPolicy.h"

#include <algorithm>
#include <utility>

#include "fleet/RunRecord.h"

namespace driftsort {

Backoff::Backoff(Duration first, Duration most, std::function<double()> random)
    : first_(first), most_(std::max(first, most)), base_(first), random_(std::move(random))
{
}

Backoff::Duration Backoff::NextWait()
{
    const Duration base = base_;
    // From 1 s with a limit of 60 s, the bases run 1, 2, 4, 8, 16, 32, 60, 60.
    base_ = std::min(most_, base_ * 2);
    ++failures_;
    // A random 0 gives the factor 0.8 and 0.5 gives 1.0, so a base of 1000 ms becomes 800 to 1200
    // ms.
    const double spread = 0.8 + 0.4 * std::clamp(random_(), 0.0, 1.0);
    return Duration(std::int64_t(double(base.count()) * spread));
}

void Backoff::Reset()
{
    base_ = first_;
    failures_ = 0;
}

std::vector<ArchivedRun> PendingRuns(const std::vector<ArchivedRun>& kept, const std::set<std::string>& held,
                                     const std::set<std::string>& skipped)
{
    std::vector<ArchivedRun> pending;
    for (const auto& run : kept) {
        const std::string name = RunName(run);
        if (!held.count(name) && !skipped.count(name)) pending.push_back(run);
    }
    return pending;
}

}  // namespace driftsort
