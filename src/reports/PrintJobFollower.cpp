/*
 * Watches queued print jobs from a background thread and logs how they end. Follow adds an entry
 * and starts the thread when needed; Run then alternates between Check, which asks about the jobs
 * in one call, and a pause of one interval. Report turns each status into a log line and decides
 * whether the job stays. The mutex guards the entries and the stop flag, and is not held while the
 * print system is asked.
 */
#include "reports/PrintJobFollower.h"

#include <algorithm>
#include <exception>

#include "common/Log.h"
#include "common/PathText.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "component list";

std::string JobName(const QueuedJob& job) { return job.printer + "-" + std::to_string(job.id); }

std::string AgainFrom(const std::filesystem::path& copy)
{
    return copy.empty() ? "no copy of the list was kept" : "print it again from the copy " + Utf8FromPath(copy);
}

std::string Because(const std::string& reason) { return reason.empty() ? std::string() : ": " + reason; }

}  // namespace

PrintJobFollower::PrintJobFollower(PrintService& printer, Log& log, std::chrono::milliseconds interval)
    : printer_(printer), log_(log), interval_(interval)
{
}

// The flag is set under the mutex so that Run cannot miss it between testing and falling asleep.
// The lock must be released before the join, as Run needs it to finish. A query already under way
// is waited for.
PrintJobFollower::~PrintJobFollower()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // No lock is needed here, since the thread has ended.
    for (const auto& e : entries_)
        log_.Warning(Unit, e.job.page + ": not known to be printed when the program ended (job " + JobName(e.job.job) +
                               " still in the queue); " + AgainFrom(e.job.copy));
}

void PrintJobFollower::Follow(const FollowedJob& job)
{
    std::lock_guard lock(mutex_);
    entries_.push_back({job, nextSerial_++});
    // Started with the first job, under the lock, so two callers cannot both start it. The new
    // thread waits for the mutex until Follow returns.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    // Wakes an idle Run at once. During the pause between checks Run heeds just the stop flag, so
    // a new job may wait up to one interval for its first query.
    wake_.notify_all();
}

std::size_t PrintJobFollower::Followed() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool PrintJobFollower::WaitUntilSettled(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // Returns the state of the list, not of the clock: an empty list gives true at once, even with
    // a limit of zero.
    return settled_.wait_for(lock, limit, [this] { return entries_.empty(); });
}

void PrintJobFollower::Run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Nothing to follow: sleep until a job comes.
        wake_.wait(lock, [this] { return stopping_ || !entries_.empty(); });
        if (stopping_) break;
        // Check takes the same non-recursive mutex, so holding it here would deadlock.
        lock.unlock();
        Check();
        lock.lock();
        // Looked at again under the lock, because Follow may have added a job during the check.
        if (entries_.empty()) {
            settled_.notify_all();
            continue;
        }
        wake_.wait_for(lock, interval_, [this] { return stopping_; });
    }
}

void PrintJobFollower::Check()
{
    std::vector<Entry> batch;
    {
        std::lock_guard lock(mutex_);
        // Working on a copy lets Follow and Followed go on while a slow print system answers.
        batch = entries_;
    }
    std::vector<QueuedJob> jobs;
    for (const auto& e : batch)
        jobs.push_back(e.job.job);
    std::vector<JobStatus> statuses;
    try {
        statuses = printer_.StatusOf(jobs);
    } catch (const std::exception& e) {
        // A failed query counts as no answer for the whole batch, so its jobs stay followed.
        statuses.assign(jobs.size(), JobStatus{JobStatus::Unreachable, e.what()});
    }
    // Keeps the indexes below valid: with three jobs and two answers the third becomes
    // Unreachable, and surplus answers are cut off.
    statuses.resize(jobs.size(), JobStatus{JobStatus::Unreachable, "no answer for the job"});

    std::vector<long> ended;
    for (std::size_t i = 0; i < batch.size(); ++i)
        if (!Report(batch[i], statuses[i])) ended.push_back(batch[i].serial);

    // The flags of what was logged go back to the entries, which may have
    // grown meanwhile; the ended ones go.
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) {
        const auto it = std::find_if(batch.begin(), batch.end(), [&](const Entry& b) { return b.serial == e.serial; });
        // An entry added during the query is not in the batch; it keeps its flags and is asked
        // about next time.
        if (it == batch.end()) continue;
        e.stopLogged = it->stopLogged;
        e.silenceLogged = it->silenceLogged;
    }
    // Entries are matched by serial, because two of them may carry the same printer and id, such
    // as id 0.
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return std::find(ended.begin(), ended.end(), e.serial) != ended.end(); }),
        entries_.end());
}

bool PrintJobFollower::Report(Entry& entry, const JobStatus& status)
{
    const FollowedJob& j = entry.job;
    switch (status.state) {
    case JobStatus::Printed:
        // A print system that sees the job only as far as its spooler says so.
        log_.Info(Unit, j.page + ": " + (status.reason.empty() ? "printed" : status.reason) + " (job " +
                            JobName(j.job) + (entry.stopLogged ? ", after waiting)" : ")"));
        return false;
    case JobStatus::Failed:
        log_.Error(Unit, j.page + " was not printed: job " + JobName(j.job) + " " +
                             (status.reason.empty() ? "failed" : status.reason) + "; " + AgainFrom(j.copy));
        return false;
    case JobStatus::Stopped:
        // Logged once for each entry. The flag is not reset when the job moves on, which lets the
        // printed line add "after waiting".
        if (!entry.stopLogged)
            log_.Error(Unit, j.page + " is not printed while job " + JobName(j.job) + " waits" +
                                 Because(status.reason) + "; " + AgainFrom(j.copy));
        entry.stopLogged = true;
        return true;
    case JobStatus::Unreachable:
        // Likewise logged once, so a long silence does not fill the log at each interval.
        if (!entry.silenceLogged)
            log_.Warning(Unit, "cannot ask the print system about job " + JobName(j.job) + " (" + j.page + ")" +
                                   Because(status.reason) + "; asking again");
        entry.silenceLogged = true;
        return true;
    case JobStatus::Waiting: return true;
    }
    return true;
}

}  // namespace driftsort
