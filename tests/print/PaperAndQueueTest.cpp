// The printed lists on queues of the private CUPS server whose device is a
// listener of the test: the paper of a laser printer with margins, and jobs
// that the queue took but that do not print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "DataPassword.h"
#include "FixedClock.h"
#include "ListCases.h"
#include "ListenerQueue.h"
#include "SeededDatabase.h"
#include "TempFolder.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "common/PathText.h"
#include "reports/ComponentList.h"
#include "reports/PrintJobFollower.h"
#include "reports/qtprint/QtPrintJobs.h"
#include "store/BlankDatabase.h"
#include "store/DatabaseConnections.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Components 1 to count, all failing. The tests use 43, one more than a page holds, to get a
// second page with a single line.
std::vector<Readings> FailingComponents(int count)
{
    std::vector<Readings> out;
    for (int h = 1; h <= count; ++h)
        out.push_back(Failing(h));
    return out;
}

// Members are built in the order they are declared and destroyed in reverse: the log and the
// printers come before the follower that is given both, and the temporary folder outlives them
// all.
class PaperAndQueueTest : public ::testing::Test {
protected:
    PaperAndQueueTest()
    {
        // Throwing here makes the test fail, not skip, when the run has no server of its own.
        if (!std::getenv("CUPS_SERVER")) throw std::runtime_error("no private CUPS server; run through ./x test");
        MakeInstallationDatabases(folder_, Password);
        fs::create_directories(ReportFolder());
    }
    // This body runs before the members are destroyed, so the databases are closed while temp_
    // still exists.
    ~PaperAndQueueTest() override { connections_.CloseAll(); }
    fs::path Db() const { return folder_ / "DData.mdb"; }
    fs::path ReportFolder() const { return folder_ / "E" / "试验报告_ISO124P"; }
    // The folder and file name follow from the time clock_ is fixed at, 06:33:23 on 22 December
    // 2026, so the two have to change together.
    fs::path Copy() const { return ReportFolder() / "2026年12月22日" / "06时33分23秒_Fail.pdf"; }

    // The printer is a parameter so that a test can put a wrapper in front of printers_. The limit
    // is 11.2, which the drift of 50 in Failing readings exceeds.
    ComponentListOutcome PrintFailList(PrintService& printer)
    {
        return PrintComponentList("不合格", ComponentListContext{connections_, Db(), 11.2, &printer, &printers_,
                                                                 &follower_, clock_, ReportFolder(), log_});
    }
    // Returns a count rather than a yes or no, so a test can also require that a message was
    // logged exactly once.
    int Logged(LogLevel level, const std::string& fragment) const
    {
        int n = 0;
        for (const auto& e : log_.Entries())
            n += e.level == level && e.message.find(fragment) != std::string::npos;
        return n;
    }
    // The follower logs from its own thread.
    bool WaitForLog(LogLevel level, const std::string& fragment) const
    {
        // Returns false after 60 seconds instead of failing the test, so the caller can add the
        // log to its own message.
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!Logged(level, fragment)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    std::string LogText() const
    {
        std::string text;
        for (const auto& e : log_.Entries())
            text += std::string(LevelName(e.level)) + " [" + e.unit + "] " + e.message + "\n";
        return text;
    }

    TempFolder temp_;
    fs::path folder_ = temp_.Path();
    DatabaseConnections connections_{Password};
    MemoryLog log_;
    QtPrintJobs printers_{log_};
    PrintJobFollower follower_{printers_, log_, 100ms};
    FixedClock clock_{{2026, 12, 22, 6, 33, 23}};
};

}  // namespace

// Line 1 at the top of the printable area, line 42 above its bottom edge,
// every label clear of the side margins; the closer lines are noted once.
TEST_F(PaperAndQueueTest, EveryLabelOfAFullPageLiesInsideThePrintableArea)
{
    for (const Paper& paper : {LaserA4, LaserLetter}) {
        SCOPED_TRACE(paper.name);
        // Declared before the DefaultPrinter, so PRINTER is restored before the queue it names is
        // removed.
        ListenerQueue queue("DriftSort-Laser", paper, ListenerQueue::Device::Receives);
        DefaultPrinter use(queue.Name());
        // The log and the readings start empty for each paper; otherwise the counts below would
        // include messages from the paper before.
        log_ = MemoryLog();
        ClearReadings(connections_.Get(Db()));
        StoreReadings(connections_.Get(Db()), FailingComponents(43));
        ASSERT_EQ(PrintFailList(printers_).jobs, 2);

        const auto jobs = queue.WaitForJobs(2);
        // The PPD measures from the bottom of the sheet, the lines from the top, so the edges are
        // flipped. For A4 the area runs from 842 - 806 = 36 to 842 - 36 = 806 and is 770 high.
        const double areaTop = paper.height - paper.top, areaBottom = paper.height - paper.bottom;
        const double areaHeight = paper.top - paper.bottom;
        std::vector<std::string> labels;
        for (const auto& job : jobs) {
            std::vector<PageBox> pages;
            const auto lines = PostScriptLines(job, queue.Folder(), &pages);
            // Each job is one page. This has to stop the test on a mismatch, because pages[0] is
            // read next.
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_NEAR(pages[0].width, paper.width, 1);
            EXPECT_NEAR(pages[0].height, paper.height, 1);
            for (const auto& line : lines) {
                SCOPED_TRACE(line.text);
                EXPECT_GE(line.x, paper.left);
                EXPECT_LE(line.right, paper.right);
                EXPECT_GE(line.y, areaTop);
                EXPECT_LE(line.bottom, areaBottom);
                labels.push_back(line.text);
            }
            ASSERT_FALSE(lines.empty());
            // The first line starts at the corner of the printable area.
            EXPECT_NEAR(lines[0].x, paper.left, 2);
            EXPECT_LT(lines[0].y - areaTop, 5);
            // Holds for the full page; the other job has the one line that was left over.
            if (lines.size() == 42) {
                const double pitch = (lines[41].y - lines[0].y) / 41;
                // 42 lines have 41 gaps, and the last line keeps 20 points for itself. That gives
                // (770 - 20) / 41, about 18.3 points, on A4 and (720 - 20) / 41, about 17.1, on
                // Letter.
                EXPECT_NEAR(pitch, (areaHeight - 20) / 41, 0.1);
                EXPECT_GT(lines[41].bottom, areaBottom - 20) << "the page does not use the printable height";
            }
        }
        // Compared over both jobs together, so a label lost, doubled or out of order at the page
        // break shows up.
        EXPECT_EQ(labels, Labels(1, 43, " Fail"));
        // 42 lines of 20 points need 840, more than the 770 of A4 and the 720 of Letter. The note
        // is expected once for the list, not once per page.
        EXPECT_EQ(
            Logged(LogLevel::Info, "fail list: the printable area is " + std::to_string(paper.top - paper.bottom) +
                                       ".0 pt high, less than 42 lines of 20.0 pt need"),
            1)
            << LogText();
        ASSERT_TRUE(follower_.WaitUntilSettled(60s));
        EXPECT_EQ(Logged(LogLevel::Info, "of 2: printed (job " + queue.Name()), 2) << LogText();
    }
}

// Jobs the queue took that then do not print: the list was sent, but the
// follower logs each such page as an error with the copy to print it from.
// (A device that accepts the connection and closes it is not among them:
// when a job fits the socket's buffers, CUPS itself sees it as completed.)
TEST_F(PaperAndQueueTest, AJobThatDoesNotPrintAfterTheQueueTookItIsAnErrorThatNamesTheCopy)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> device;  // the queue's lpadmin device, from its name
        std::string ppdLine;                                    // added to the PPD
        bool cancel;                                            // the test cancels the job
        std::string logged;
    };
    // This folder is not created, so a device file inside it cannot be opened.
    const fs::path missing = folder_ / "no-such-folder";
    const Case cases[] = {
        {"a device the server cannot open",
         [&](const std::string&) { return "file://" + (missing / "out.ps").string(); }, "", false,
         "is not printed while job "},
        {"a driver stage that fails", [](const std::string&) { return std::string("file:///dev/null"); },
         "*cupsFilter: \"application/vnd.cups-postscript 0 /bin/false\"", false, "is not printed while job "},
        {"a job cancelled at the printer", {}, "", true, "was not printed: job "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_ = MemoryLog();
        {
            // The device holds its connection, so in the cancel case the job cannot finish before
            // the test cancels it.
            ListenerQueue queue("DriftSort-NotPrinted", LaserA4, ListenerQueue::Device::HoldsUntilReleased, {},
                                c.ppdLine);
            // Replaces the listener as the device. The cancel case has no device function and
            // keeps the listener.
            if (c.device) RunCommand("lpadmin -p '" + queue.Name() + "' -v '" + c.device(queue.Name()) + "' 2>&1");
            DefaultPrinter use(queue.Name());
            StoreReadings(connections_.Get(Db()), {Failing(5)});
            const auto outcome = PrintFailList(printers_);
            EXPECT_EQ(outcome.jobs, 1);
            if (c.cancel) {
                // Without this wait the cancel could come before the job has reached the device.
                ASSERT_TRUE(queue.WaitForConnections(1));
                RunCommand("cancel -a '" + queue.Name() + "'");
            }
            ASSERT_TRUE(WaitForLog(LogLevel::Error, "fail list, page 1 of 1 " + c.logged + queue.Name())) << LogText();
            // The error has to name the copy on disk, since that is what the user prints the page
            // from.
            EXPECT_EQ(Logged(LogLevel::Error, "; print it again from the copy " + Utf8FromPath(outcome.copy)), 1)
                << LogText();
            EXPECT_EQ(Logged(LogLevel::Info, ": printed (job"), 0) << LogText();
            queue.Release();
        }
        // A job left waiting ends with its queue.
        ASSERT_TRUE(follower_.WaitUntilSettled(60s)) << LogText();
    }
}

TEST_F(PaperAndQueueTest, AStoppedQueueIsAnErrorAndItsJobIsLoggedWhenItPrintsAfterAll)
{
    ListenerQueue queue("DriftSort-Stopped", LaserA4, ListenerQueue::Device::Receives);
    DefaultPrinter use(queue.Name());
    // A disabled queue still accepts jobs but does not print them, so the list counts as sent and
    // its job waits. This has to come before the printing, or the job could go through.
    RunCommand("cupsdisable '" + queue.Name() + "'");
    StoreReadings(connections_.Get(Db()), {Failing(5)});
    EXPECT_EQ(PrintFailList(printers_).jobs, 1);
    // Waiting for this error first makes the checks below safe to run once, without polling.
    ASSERT_TRUE(WaitForLog(LogLevel::Error, "fail list, page 1 of 1 is not printed while job " + queue.Name()))
        << LogText();
    EXPECT_EQ(Logged(LogLevel::Error, "waits: the printer " + queue.Name() + " is stopped"), 1) << LogText();
    EXPECT_EQ(Logged(LogLevel::Error, "print it again from the copy " + Utf8FromPath(Copy())), 1) << LogText();
    // Confirms from the device's side that no job has come through while the queue is stopped.
    EXPECT_EQ(queue.Jobs(), 0u);

    // The waiting job can now run. The follower must still be watching it after logging the error,
    // or the messages checked below would not appear.
    RunCommand("cupsenable '" + queue.Name() + "'");
    ASSERT_TRUE(follower_.WaitUntilSettled(60s)) << LogText();
    EXPECT_EQ(Logged(LogLevel::Info, "fail list, page 1 of 1: printed (job " + queue.Name()), 1) << LogText();
    EXPECT_EQ(Logged(LogLevel::Info, ", after waiting)"), 1) << LogText();
    // The log says the page was printed; this shows that its data did reach the device.
    EXPECT_EQ(queue.WaitForJobs(1).size(), 1u);
}

namespace {

// The real printer, which loses its queue once the first page is printing.
class RemovedAfterTheFirstPage final : public PrintService {
public:
    RemovedAfterTheFirstPage(PrintService& printer, ListenerQueue& queue) : printer_(printer), queue_(queue) {}
    std::unique_ptr<PrintJob> BeginPrinterJob(const std::string& documentName) override
    {
        // The second call is for page 2. Waiting for the first connection makes sure page 1 is at
        // the device when the queue disappears.
        if (++jobs_ == 2) {
            // EXPECT_TRUE, because the ASSERT macros return without a value and do not compile in
            // a function that returns one.
            EXPECT_TRUE(queue_.WaitForConnections(1));
            RunCommand("lpadmin -x '" + queue_.Name() + "'");
        }
        return printer_.BeginPrinterJob(documentName);
    }
    std::vector<JobStatus> StatusOf(const std::vector<QueuedJob>& jobs) override { return printer_.StatusOf(jobs); }

private:
    PrintService& printer_;
    ListenerQueue& queue_;
    int jobs_ = 0;
};

}  // namespace

TEST_F(PaperAndQueueTest, APrinterRemovedMidListFailsTheListAndItsPrintingPageIsLoggedAsNotPrinted)
{
    // Holding the connection keeps page 1 unfinished until the queue is removed. The wrapper
    // removes the queue itself, so the destructor's lpadmin finds nothing left and its answer is
    // ignored.
    ListenerQueue queue("DriftSort-Removed", LaserA4, ListenerQueue::Device::HoldsUntilReleased);
    DefaultPrinter use(queue.Name());
    StoreReadings(connections_.Get(Db()), FailingComponents(43));
    RemovedAfterTheFirstPage printer(printers_, queue);
    try {
        PrintFailList(printer);
        // Reached only if no exception came. It records the failure without leaving the test, so
        // the steps after the try block still run.
        ADD_FAILURE() << "the list did not fail";
    } catch (const PrintError& e) {
        EXPECT_NE(std::string(e.what()).find("fail list, page 2 of 2: "), std::string::npos) << e.what();
        // Page 1 had already been sent, so the error has to report it along with the page that
        // failed.
        EXPECT_NE(std::string(e.what()).find("(1 job sent before)"), std::string::npos) << e.what();
    }
    // Frees the serving thread from the held connection of page 1.
    queue.Release();
    ASSERT_TRUE(follower_.WaitUntilSettled(60s)) << LogText();
    // The exception covers page 2, while page 1 was already handed over, so its fate can be told
    // only by the follower through the log.
    EXPECT_EQ(Logged(LogLevel::Error, "fail list, page 1 of 2 was not printed: job " + queue.Name()), 1) << LogText();
    EXPECT_EQ(Logged(LogLevel::Error, "print it again from the copy " + Utf8FromPath(Copy())), 1) << LogText();
}
