#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reports/PrintJob.h"

namespace driftsort {

class Log;

// A page of a list that a printer's queue took.
struct FollowedJob {
    QueuedJob job;
    std::string page;            // "fail list, page 2 of 10"
    std::filesystem::path copy;  // the list's PDF copy; empty when none was kept
};

// Follows queued jobs on a thread of its own, asking the print system every
// interval, until each is printed or has failed, and logs how each ended: a
// job the queue took may still be aborted, cancelled or left waiting on a
// stopped queue, and then the log names the copy to print it again from.
// Following never holds up the caller.
class PrintJobFollower {
public:
    PrintJobFollower(PrintService& printer, Log& log,
                     std::chrono::milliseconds interval = std::chrono::milliseconds(1000));
    // Jobs still followed are logged as not known to be printed.
    ~PrintJobFollower();
    PrintJobFollower(const PrintJobFollower&) = delete;
    PrintJobFollower& operator=(const PrintJobFollower&) = delete;

    void Follow(const FollowedJob& job);
    // True once no job is followed any more; false when the time ran out first.
    bool WaitUntilSettled(std::chrono::milliseconds limit);
    std::size_t Followed() const;

private:
    struct Entry {
        FollowedJob job;
        long serial;
        bool stopLogged = false;
        bool silenceLogged = false;
    };
    void Run();
    void Check();
    // False when the job has reached its end and is no longer followed.
    bool Report(Entry& entry, const JobStatus& status);

    PrintService& printer_;
    Log& log_;
    std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_;
    std::vector<Entry> entries_;
    long nextSerial_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace driftsort
