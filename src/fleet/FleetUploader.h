#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace driftsort {

class Log;
class SqlSession;

struct FleetUploadContext {
    std::filesystem::path installation;  // its runs/ and the runs kept beside its working database
    std::string dataPassword;            // opens the kept runs
    std::string station;
    // A new, unopened session to the server; its waits end soon once stop is set.
    std::function<std::unique_ptr<SqlSession>(const std::atomic<bool>& stop)> connect;
    Log& log;
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds longestRetry{60000};
};

// Sends the kept runs that the fleet server lacks, on a thread of its own,
// so that the poll and the channel never wait for the server. Each round
// connects, brings the schema up to date, asks which runs of this station
// the server holds, sends the others one by one, and disconnects; a round
// that fails is tried again after a wait that grows (Backoff) until one
// succeeds. What a restart finds in the folders is sent the same way, so
// nothing depends on what this process remembers.
class FleetUploader {
public:
    explicit FleetUploader(FleetUploadContext context);
    ~FleetUploader();
    FleetUploader(const FleetUploader&) = delete;
    FleetUploader& operator=(const FleetUploader&) = delete;

    // Lists the kept runs on the calling thread (the one that keeps them,
    // so a run is never seen half made) and starts a round at once. Never
    // throws.
    void RunsChanged();

    // Ends the thread: a statement under way is abandoned, which the server
    // rolls back. Waits a few seconds at most.
    void Stop();

    struct Shared;  // what the thread works with; it owns a share

private:
    static void Work(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

}  // namespace driftsort
