/*
 * Keeps one background thread that brings the fleet server up to the latest listing of kept runs.
 * RunsChanged puts a listing into Shared under the mutex and wakes Work, which copies it and lets
 * Rounds connect, compare and send outside the lock. A round that throws is repeated with the same
 * listing after a growing wait, or sooner when a new listing comes. Stop sets the flag that the
 * thread and its session watch, then waits for done. Both sides own Shared, so a thread left
 * behind still has its state.
 */
#include "fleet/FleetUploader.h"

#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "common/Log.h"
#include "fleet/FleetStore.h"
#include "fleet/RunRecord.h"
#include "fleet/SqlSession.h"
#include "fleet/UploadPolicy.h"
#include "store/DatabaseConnections.h"
#include "store/RunFiles.h"

namespace driftsort {

namespace {

constexpr const char* Unit = "fleet";

std::string Seconds(std::chrono::milliseconds wait)
{
    // Rounded to the nearest tenth: 1249 ms gives 1.2 s and 1250 ms gives 1.3 s.
    const long long tenths = (wait.count() + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// Stations started together spread their retries apart.
unsigned Seed()
{
    // random_device may throw where the system has no source to offer; the clock then gives the
    // seed.
    try {
        return std::random_device{}();
    } catch (const std::exception&) {
        return unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

}  // namespace

struct FleetUploader::Shared {
    explicit Shared(FleetUploadContext c) : context(std::move(c)) {}

    FleetUploadContext context;
    std::mutex mutex;
    std::condition_variable wake;
    // Atomic because a round reads it without the mutex; Stop still sets it under the mutex for
    // the sake of the waiting thread.
    std::atomic<bool> stop{false};
    // Set by RunsChanged and cleared by Work; several listings that come during one round lead to
    // a single further round with the newest.
    bool changed = false;           // under mutex
    std::vector<ArchivedRun> runs;  // under mutex: the latest listing
    // Fulfilled at the end of Work. std::thread has no join with a time limit, so Stop waits on
    // this instead.
    std::promise<void> done;
    std::thread thread;

    // Nothing is written once the owner stopped waiting: the log may be gone.
    void Say(LogLevel level, const std::string& message)
    {
        if (!stop) context.log.Write(level, Unit, message);
    }
};

namespace {

// What one thread remembers between rounds.
class Rounds {
public:
    explicit Rounds(FleetUploader::Shared& shared);
    // Sends what the server lacks of runs; throws what made the round fail.
    void Round(const std::vector<ArchivedRun>& runs);
    void Succeeded();
    std::chrono::milliseconds Failed(const std::string& why);
    void Close() { connections_.CloseAll(); }

private:
    void Send(SqlSession& session, const ArchivedRun& run);

    FleetUploader::Shared& shared_;
    DatabaseConnections connections_;
    // Declared before backoff_, whose function draws from it through this; a Rounds must therefore
    // stay where it was made.
    std::minstd_rand random_;
    Backoff backoff_;
    // Held in memory by file name, so a restart tries these runs again.
    std::set<std::string> skipped_;  // could not be read or the server refuses them
    std::string lastFailure_;
    // Set once a round has connected and cleared by a failure, so that the connection is logged
    // after a start or an outage and not in every round.
    bool reached_ = false;
};

}  // namespace

Rounds::Rounds(FleetUploader::Shared& shared)
    : shared_(shared), connections_(shared.context.dataPassword), random_(Seed()),
      backoff_(shared.context.firstRetry, shared.context.longestRetry,
               [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); })
{
}

void Rounds::Round(const std::vector<ArchivedRun>& runs)
{
    const auto& c = shared_.context;
    auto session = c.connect(shared_.stop);
    session->Open();
    const int version = UpgradeFleetSchema(*session);
    if (!reached_)
        shared_.Say(LogLevel::Info, "connected to the fleet server (" + session->Describe() + ") as station \"" +
                                        c.station + "\", schema version " + std::to_string(version));
    reached_ = true;
    // The server is asked anew in each round, so runs stored before a connection broke are not
    // sent again.
    const auto pending = PendingRuns(runs, RunsOnServer(*session, c.station), skipped_);
    for (const auto& run : pending) {
        // Thrown to leave the round the way a failure does; Work then sees stop and ends without
        // logging or counting it.
        if (shared_.stop) throw FleetError("stopped");
        Send(*session, run);
    }
    session->Close();
}

void Rounds::Send(SqlSession& session, const ArchivedRun& run)
{
    RunRecord record;
    std::vector<std::string> warnings;
    // A run that cannot be read costs that run alone: it is skipped and the round goes on with the
    // next.
    try {
        record = ReadKeptRun(connections_, run, shared_.context.station, warnings);
    } catch (const std::exception& e) {
        shared_.Say(LogLevel::Error, "run " + RunName(run) + " is not sent: " + e.what());
        skipped_.insert(RunName(run));
        return;
    }
    for (const auto& w : warnings)
        shared_.Say(LogLevel::Warning, w);
    try {
        const bool stored = SendRun(session, record);
        shared_.Say(LogLevel::Info, stored
                                        ? "sent run " + record.file + " (" + std::to_string(record.components.size()) +
                                              " components) to the fleet server"
                                        : "run " + record.file + " was on the fleet server already");
    } catch (const FleetError& e) {
        // A lost connection or a time-out carries no SQLSTATE, so it is thrown on and the whole
        // round is tried again. A code such as 23514 concerns this run's data and does not hold up
        // the others.
        if (!e.RefusesData()) throw;
        shared_.Say(LogLevel::Error, "the fleet server refuses run " + record.file + ": " + e.what() +
                                         "; it is not sent again until the program restarts");
        // Noted before Open, which may throw: the next round then passes over this run.
        skipped_.insert(record.file);
        // SendRun closed the session when it failed, and the runs that follow need an open one.
        session.Open();
    }
}

void Rounds::Succeeded()
{
    if (backoff_.Failures() > 0)
        shared_.Say(LogLevel::Info,
                    "the fleet server took the runs after " + std::to_string(backoff_.Failures()) + " failed rounds");
    backoff_.Reset();
    // Cleared so that the same failure is logged again if it comes back after a success.
    lastFailure_.clear();
}

std::chrono::milliseconds Rounds::Failed(const std::string& why)
{
    // Called for a repeated failure too, as this call is what makes the wait grow.
    const auto wait = backoff_.NextWait();
    // The same failure again and again is written once.
    if (why != lastFailure_)
        shared_.Say(LogLevel::Error, "the kept runs are not sent to the fleet server: " + why + "; trying again in " +
                                         Seconds(wait) + ", and later with longer waits");
    lastFailure_ = why;
    reached_ = false;
    return wait;
}

FleetUploader::FleetUploader(FleetUploadContext context) : shared_(std::make_shared<Shared>(std::move(context)))
{
    // Work gets its own shared_ptr, which keeps Shared alive after this object is gone.
    shared_->thread = std::thread(Work, shared_);
}

FleetUploader::~FleetUploader() { Stop(); }

void FleetUploader::RunsChanged()
{
    try {
        // The folders are read before the lock is taken, so a slow disk does not hold up the
        // thread.
        auto runs = ListKeptRuns(shared_->context.installation);
        {
            std::lock_guard lock(shared_->mutex);
            shared_->runs = std::move(runs);
            shared_->changed = true;
        }
        shared_->wake.notify_one();
    } catch (const std::exception& e) {
        shared_->Say(LogLevel::Error, std::string("cannot list the kept runs: ") + e.what());
    }
}

void FleetUploader::Stop()
{
    // A second call, such as the destructor's after an explicit Stop, ends here; get_future below
    // may be called just once.
    if (!shared_->thread.joinable()) return;
    {
        // Without the mutex, stop could change between the thread's check and its sleep, and the
        // wake-up would be lost.
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    // A name lookup of the platform may not be cut short; the thread owns
    // everything it still touches and ends on its own.
    if (shared_->done.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        shared_->thread.join();
    else
        shared_->thread.detach();
}

void FleetUploader::Work(std::shared_ptr<Shared> shared)
{
    try {
        Rounds rounds(*shared);
        std::vector<ArchivedRun> runs;
        bool listed = false;
        bool retrying = false;
        auto retryAt = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::unique_lock lock(shared->mutex);
                const auto ready = [&] { return shared->stop || shared->changed; };
                // A new listing ends the retry wait early, since ready holds as soon as changed is
                // set.
                if (retrying)
                    shared->wake.wait_until(lock, retryAt, ready);
                else
                    shared->wake.wait(lock, ready);
                if (shared->stop) break;
                if (shared->changed) {
                    // The thread keeps its own copy, which a retry uses when no newer listing has
                    // come.
                    runs = shared->runs;
                    shared->changed = false;
                    listed = true;
                }
            }
            if (!listed) continue;
            try {
                // The lock is released by now, so RunsChanged does not wait for the server.
                rounds.Round(runs);
                rounds.Succeeded();
                retrying = false;
            } catch (const std::exception& e) {
                if (shared->stop) break;
                retryAt = std::chrono::steady_clock::now() + rounds.Failed(e.what());
                retrying = true;
            }
        }
        rounds.Close();
    } catch (const std::exception& e) {
        // An exception leaving the thread's function would end the process, so a failure outside
        // the rounds is logged here.
        shared->Say(LogLevel::Error, std::string("the fleet upload ended: ") + e.what());
    }
    // Reached after a failure as well; otherwise Stop would wait its full five seconds.
    shared->done.set_value();
}

}  // namespace driftsort
