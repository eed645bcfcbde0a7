// The upload's rounds against a scripted server: it keeps trying with
// growing waits, writes a failure once, and ends when asked even while it
// waits for the server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "FakeSqlSession.h"
#include "TempFolder.h"
#include "common/Log.h"
#include "fleet/FleetSchema.h"
#include "fleet/FleetUploader.h"
#include "fleet/RunRecord.h"
#include "fleet/UploadPolicy.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class LockedLog final : public Log {
public:
    void Write(LogLevel level, std::string_view, std::string_view message) override
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(LevelName(level)) + " " + std::string(message));
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

bool WaitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

SqlRows AtTheLatestSchema(const FakeSqlSession::Sent& s)
{
    if (s.sql.find("SELECT EXISTS") != std::string::npos) return One("t");
    if (s.sql.find("max(version)") != std::string::npos) return One(std::to_string(LatestFleetSchema()));
    return SqlRows{{"file"}, {}};
}

}  // namespace

TEST(UploadPolicyTest, WaitsDoubleFromTheFirstToTheLongestAndSpreadByAFifth)
{
    for (const double r : {0.0, 0.5, 0.999999}) {
        Backoff b(1000ms, 8000ms, [r] { return r; });
        std::vector<long long> waits;
        for (int i = 0; i < 6; ++i)
            waits.push_back(b.NextWait().count());
        const double spread = 0.8 + 0.4 * r;
        const std::vector<long long> bases{1000, 2000, 4000, 8000, 8000, 8000};
        for (std::size_t i = 0; i < waits.size(); ++i)
            EXPECT_EQ(waits[i], static_cast<long long>(double(bases[i]) * spread)) << "wait " << i << ", random " << r;
        EXPECT_EQ(b.Failures(), 6);
        b.Reset();
        EXPECT_EQ(b.Failures(), 0);
        EXPECT_EQ(b.NextWait().count(), static_cast<long long>(1000 * spread));
    }
}

TEST(UploadPolicyTest, PendingAreTheRunsTheServerLacksAndNoneThatFailedToRead)
{
    const std::vector<ArchivedRun> kept{{"runs/a.mdb", "2024-05-01 10:00:00", 1},
                                        {"runs/b.mdb", "2024-05-01 11:00:00", 1},
                                        {"DData-c.mdb", "2024-05-01 12:00:00", 1},
                                        {"runs/d.mdb", "2024-05-01 13:00:00", 1}};
    std::vector<std::string> names;
    for (const auto& run : PendingRuns(kept, {"b.mdb", "other-station-or-gone.mdb"}, {"d.mdb"}))
        names.push_back(RunName(run));
    EXPECT_EQ(names, (std::vector<std::string>{"a.mdb", "DData-c.mdb"}));
    EXPECT_TRUE(PendingRuns(kept, {"a.mdb", "b.mdb", "DData-c.mdb", "d.mdb"}, {}).empty());
}

TEST(FleetUploaderTest, AServerThatFailsIsTriedAgainAndTheSameFailureWrittenOnce)
{
    const test::TempFolder temp;
    const fs::path& empty = temp.Path();
    LockedLog log;
    std::atomic<int> opens{0};
    FleetUploader uploader(FleetUploadContext{empty, "pw", "east",
                                              [&](const std::atomic<bool>&) {
                                                  auto s = std::make_unique<FakeSqlSession>();
                                                  s->open = [&] {
                                                      if (++opens <= 4) throw FleetError("no route to host db1");
                                                  };
                                                  s->answer = AtTheLatestSchema;
                                                  return s;
                                              },
                                              log, 1ms, 4ms});
    uploader.RunsChanged();
    ASSERT_TRUE(WaitUntil([&] {
        const auto lines = log.Lines();
        return !lines.empty() && lines.back().find("took the runs after 4 failed rounds") != std::string::npos;
    }));
    uploader.Stop();
    EXPECT_EQ(opens, 5);
    const auto lines = log.Lines();
    int errors = 0;
    for (const auto& line : lines)
        errors += line.rfind("error ", 0) == 0;
    EXPECT_EQ(errors, 1);
    EXPECT_NE(lines.front().find("no route to host db1; trying again in"), std::string::npos) << lines.front();
}

TEST(FleetUploaderTest, StopEndsTheThreadWhileItWaitsForTheServer)
{
    const test::TempFolder temp;
    const fs::path& empty = temp.Path();
    LockedLog log;
    std::atomic<bool> waiting{false};
    auto uploader =
        std::make_unique<FleetUploader>(FleetUploadContext{empty, "pw", "east",
                                                           [&](const std::atomic<bool>& stop) {
                                                               auto s = std::make_unique<FakeSqlSession>();
                                                               // As a session does: its waits end once stop is set.
                                                               s->open = [&] {
                                                                   waiting = true;
                                                                   while (!stop)
                                                                       std::this_thread::sleep_for(1ms);
                                                                   throw FleetError("stopped while connecting");
                                                               };
                                                               return s;
                                                           },
                                                           log});
    uploader->RunsChanged();
    ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
    auto stopped = std::async(std::launch::async, [&] { uploader.reset(); });
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready);
    // Nothing is written once the owner has asked the thread to end.
    EXPECT_TRUE(log.Lines().empty());
}
