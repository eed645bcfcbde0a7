// The page layout of the lists, and following the queued jobs with a print
// system that answers from a script.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "common/Log.h"
#include "common/PathText.h"
#include "reports/ListPageLayout.h"
#include "reports/PrintJobFollower.h"

using namespace driftsort;
using namespace std::chrono_literals;

TEST(ListPageLayout, TheTextHeightUnlessAFullPageWouldNotFit)
{
    struct Case {
        const char* name;
        PrintableArea area;
        int textHeight;
        int pitch;
        bool reduced;
    };
    const Case cases[] = {
        {"A4 without margins at 1200 dpi", {9917, 14033, 1200}, 333, 333, false},
        {"exactly 42 lines high", {9917, 42 * 333, 1200}, 333, 333, false},
        {"one dot less", {9917, 42 * 333 - 1, 1200}, 333, (42 * 333 - 1 - 333) / 41, true},
        {"A4 with 36 pt margins top and bottom at 1200 dpi", {9317, 12833, 1200}, 333, 304, true},
        {"Letter with 36 pt margins at 300 dpi", {2400, 3000, 300}, 87, 71, true},
        {"a device that gives no height", {0, 0, 0}, 83, 83, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = LayOutListPage(c.area, c.textHeight, 42);
        EXPECT_EQ(layout.pitch, c.pitch);
        EXPECT_EQ(layout.reduced, c.reduced);
        if (c.area.height > 0) {
            EXPECT_LE(41 * layout.pitch + c.textHeight, c.area.height);
        }
    }
    EXPECT_THROW(LayOutListPage({100, 80, 300}, 83, 42), PrintError);
    EXPECT_THROW(LayOutListPage({100, 120, 300}, 83, 42), PrintError);
}

TEST(ListPageLayout, TheNoteSaysHowTallTheAreaIsAndHowFarApartTheLinesAre)
{
    const auto layout = LayOutListPage({9317, 12833, 1200}, 333, 42);
    EXPECT_EQ(ReducedPitchNote(layout, 42),
              "the printable area is 770.0 pt high, less than 42 lines of 20.0 pt need: the lines are set 18.2 pt "
              "apart");
}

namespace {

int Count(const MemoryLog& log, LogLevel level, const std::string& fragment)
{
    int n = 0;
    for (const auto& e : log.Entries())
        n += e.level == level && e.message.find(fragment) != std::string::npos;
    return n;
}

// The follower writes from its own thread.
bool WaitFor(const MemoryLog& log, LogLevel level, const std::string& fragment)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (Count(log, level, fragment) == 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Each job's answers in turn; the last one stays.
class ScriptedQueue final : public PrintService {
public:
    std::unique_ptr<PrintJob> BeginPrinterJob(const std::string&) override { throw PrintError("not here"); }
    std::vector<JobStatus> StatusOf(const std::vector<QueuedJob>& jobs) override
    {
        std::lock_guard lock(mutex_);
        ++asked_;
        if (fail) throw PrintError("the server went away");
        std::vector<JobStatus> out;
        for (const auto& j : jobs) {
            auto& answers = script[j.id];
            out.push_back(answers.empty() ? JobStatus{} : answers.front());
            if (answers.size() > 1) answers.erase(answers.begin());
        }
        return out;
    }
    void Set(int id, std::vector<JobStatus> answers)
    {
        std::lock_guard lock(mutex_);
        script[id] = std::move(answers);
    }
    int Asked()
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    bool fail = false;

private:
    std::mutex mutex_;
    std::map<int, std::vector<JobStatus>> script;
    int asked_ = 0;
};

FollowedJob Page(int id, int page, const char* copy = "/e/06时33分23秒_Fail.pdf")
{
    return {{"Laser", id}, "fail list, page " + std::to_string(page) + " of 2", PathFromUtf8(copy)};
}

}  // namespace

TEST(PrintJobFollower, EachJobIsLoggedAsItEnds)
{
    ScriptedQueue queue;
    queue.Set(11, {{JobStatus::Waiting, {}}, {JobStatus::Printed, {}}});
    queue.Set(12, {{JobStatus::Waiting, {}}, {JobStatus::Failed, "was aborted (Unable to write print data)"}});
    queue.Set(13, {{JobStatus::Failed, "was cancelled (job-canceled-by-user)"}});
    MemoryLog log;
    PrintJobFollower follower(queue, log, 1ms);
    follower.Follow(Page(11, 1));
    follower.Follow(Page(12, 2));
    follower.Follow(Page(13, 2, ""));
    ASSERT_TRUE(follower.WaitUntilSettled(10s));
    EXPECT_EQ(follower.Followed(), 0u);
    EXPECT_EQ(Count(log, LogLevel::Info, "fail list, page 1 of 2: printed (job Laser-11)"), 1);
    EXPECT_EQ(Count(log, LogLevel::Error,
                    "fail list, page 2 of 2 was not printed: job Laser-12 was aborted (Unable to "
                    "write print data); print it again from the copy /e/06时33分23秒_Fail.pdf"),
              1);
    EXPECT_EQ(
        Count(log, LogLevel::Error, "job Laser-13 was cancelled (job-canceled-by-user); no copy of the list was kept"),
        1);
    EXPECT_EQ(log.Entries().size(), 3u);
}

TEST(PrintJobFollower, AStoppedQueueIsAnErrorOnceAndAJobPrintedLaterIsLoggedToo)
{
    ScriptedQueue queue;
    const JobStatus stopped{JobStatus::Stopped, "the printer Laser is stopped (paused)"};
    queue.Set(21, {stopped});
    MemoryLog log;
    PrintJobFollower follower(queue, log, 1ms);
    follower.Follow(Page(21, 1));
    ASSERT_TRUE(WaitFor(log, LogLevel::Error,
                        "fail list, page 1 of 2 is not printed while job Laser-21 waits: the "
                        "printer Laser is stopped (paused); print it again from the copy"));
    // Still asked about, and not logged again while it waits.
    const int before = queue.Asked();
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (queue.Asked() < before + 5 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(queue.Asked(), before + 5);
    EXPECT_FALSE(follower.WaitUntilSettled(1ms));
    EXPECT_EQ(Count(log, LogLevel::Error, "is not printed while"), 1);

    queue.Set(21, {{JobStatus::Printed, {}}});
    ASSERT_TRUE(follower.WaitUntilSettled(10s));
    EXPECT_EQ(Count(log, LogLevel::Info, "page 1 of 2: printed (job Laser-21, after waiting)"), 1);
}

TEST(PrintJobFollower, ASilentPrintSystemIsAskedAgainAndJobsLeftAtTheEndAreLogged)
{
    ScriptedQueue queue;
    queue.fail = true;
    MemoryLog log;
    {
        PrintJobFollower follower(queue, log, 1ms);
        follower.Follow(Page(31, 1));
        ASSERT_TRUE(WaitFor(log, LogLevel::Warning,
                            "cannot ask the print system about job Laser-31 (fail list, page 1 "
                            "of 2): the server went away; asking again"));
        EXPECT_FALSE(follower.WaitUntilSettled(20ms));
        EXPECT_EQ(Count(log, LogLevel::Warning, "cannot ask"), 1);
    }
    EXPECT_EQ(Count(log, LogLevel::Warning,
                    "fail list, page 1 of 2: not known to be printed when the program ended "
                    "(job Laser-31 still in the queue); print it again from the copy"),
              1);
}

TEST(PrintJobFollower, AFollowerThatFollowedNothingEndsAtOnce)
{
    ScriptedQueue queue;
    MemoryLog log;
    {
        PrintJobFollower follower(queue, log);
        EXPECT_TRUE(follower.WaitUntilSettled(0ms));
    }
    EXPECT_EQ(queue.Asked(), 0);
    EXPECT_TRUE(log.Entries().empty());
}
