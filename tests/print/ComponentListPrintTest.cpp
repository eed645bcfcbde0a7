// The printed lists through the real CUPS server of the test run, from a real
// database, read back from the PDF files its cups-pdf queue writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "CupsOutput.h"
#include "DataPassword.h"
#include "FixedClock.h"
#include "ListCases.h"
#include "SeededDatabase.h"
#include "TempFolder.h"
#include "channel/CommandActions.h"
#include "channel/CommandPoller.h"
#include "channel/ConversationItems.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "reports/ComponentList.h"
#include "reports/PrintJob.h"
#include "reports/PrintJobFollower.h"
#include "reports/qtprint/QtPrintJobs.h"
#include "store/BlankDatabase.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"
#include "store/ResultsDataset.h"

using namespace driftsort;
using namespace driftsort::test;
namespace fs = std::filesystem;

namespace {

// Prints pass and fail lists from a temporary database through CUPS and compares the resulting
// pages with the expected labels. A test stores readings through connections_, Print hands the
// fixture's members to PrintComponentList, and cups_.NewJobs returns the jobs that arrived since
// it was last asked. JobTexts checks the layout of those jobs and reduces them to their text. The
// clock stands still, so the names of the kept copies are known beforehand. The later tests cover
// a copy that can't be written, a missing printer, a refusing queue and an unknown verdict.
const LocalTime PrintTime{2026, 12, 22, 6, 33, 23};
// The date of PrintTime as the copy's folder spells it; the two must be changed together, as must
// the file names that start with 06时33分23秒.
const char* const DayFolder = "2026年12月22日";

class ComponentListPrintTest : public ::testing::Test {
protected:
    ComponentListPrintTest()
    {
        MakeInstallationDatabases(folder_, Password);
        fs::create_directories(ReportFolder());
    }
    // A destructor's body runs before any member is destroyed, so the database files are closed
    // while temp_ still exists.
    ~ComponentListPrintTest() override { connections_.CloseAll(); }

    fs::path Db() const { return folder_ / "DData.mdb"; }
    fs::path ReportFolder() const { return folder_ / "E" / "试验报告_ISO124P"; }

    void Store(const std::vector<Readings>& readings) { StoreReadings(connections_.Get(Db()), readings); }
    // h is text placed straight into the statement, so a test can store numbers no board has, such
    // as 5.5 or 800.
    void StoreRaw(const std::string& h, int a, int b, int c)
    {
        connections_.Get(Db()).Execute("INSERT INTO xxx (h, a, b, c) VALUES (" + h + "," + std::to_string(a) + "," +
                                       std::to_string(b) + "," + std::to_string(c) + ")");
    }
    // Every job the queue took was followed until it printed.
    int PrintedJobs()
    {
        // The "printed" lines appear in the log only as the follower learns of them, so counting
        // before it has settled would miss jobs.
        EXPECT_TRUE(follower_.WaitUntilSettled(std::chrono::seconds(60)));
        int n = 0;
        // Counts from the start of the log, so the result is a running total for the whole test
        // and not the number since the last call.
        for (const auto& e : log_.Entries())
            n += e.message.find(": printed (job PDF-") != std::string::npos;
        return n;
    }

    // An empty reportFolder stands for ReportFolder(), because a default argument can't call a
    // member function of the object.
    ComponentListOutcome Print(const std::string& verdict, double limit, fs::path reportFolder = {})
    {
        ComponentListContext c{connections_, Db(),       limit,  &printers_,
                               &printers_,   &follower_, clock_, reportFolder.empty() ? ReportFolder() : reportFolder,
                               log_};
        return PrintComponentList(verdict, c);
    }

    CupsOutput cups_;
    TempFolder temp_;
    fs::path folder_ = temp_.Path();
    DatabaseConnections connections_{Password};
    // The order of these members matters: printers_ is built from log_, and follower_ from both.
    // Destruction runs backwards, so the follower goes first.
    MemoryLog log_;
    QtPrintJobs printers_{log_};
    PrintJobFollower follower_{printers_, log_, std::chrono::milliseconds(100)};
    FixedClock clock_{PrintTime};
};

// The lines of each job, and their place on the page: from the top edge
// down, one text height apart, all at the same left edge.
std::vector<std::vector<std::string>> JobTexts(const std::vector<PrintedJob>& jobs)
{
    std::vector<std::vector<std::string>> out;
    for (const auto& job : jobs) {
        for (std::size_t n = 0; n < job.lines.size(); ++n) {
            const auto& line = job.lines[n];
            // Pages count from 0, so this requires every line of a job to be on its first page.
            EXPECT_EQ(line.page, 0) << job.file;
            EXPECT_NEAR(line.x, job.lines[0].x, 0.5) << line.text;
            if (n == 0) {
                EXPECT_LT(line.y, 40) << "the first line is not at the top: " << job.file;
            }
            // Starts at the third line, since the gap between the first two is the measure for the
            // others.
            if (n >= 2) {
                EXPECT_NEAR(line.y - job.lines[n - 1].y, job.lines[1].y - job.lines[0].y, 0.5) << line.text;
            }
        }
        // An A4 sheet is about 842 points high: 42 lines of 20 take 840, and a 43rd would need
        // 860.
        if (job.lines.size() >= 2) {
            // The cell of 20 point SimSun is one em, so 42 lines fill an A4 sheet.
            EXPECT_NEAR(job.lines[1].y - job.lines[0].y, 20, 0.1);
        }
        out.push_back(Texts(job.lines));
    }
    return out;
}

}  // namespace

TEST_F(ComponentListPrintTest, EachPageOfTheListIsOneJob)
{
    // Carried across the cases because PrintedJobs returns a total: after a case of two jobs and
    // one of one job it must be 3.
    int printed = 0;
    for (const auto& c : ListCases()) {
        SCOPED_TRACE(c.name);
        ClearReadings(connections_.Get(Db()));
        Store(c.readings);
        const auto outcome = Print(c.verdict, c.limit);
        EXPECT_EQ(outcome.jobs, int(c.jobs.size()));
        EXPECT_EQ(JobTexts(cups_.NewJobs()), c.jobs);
        printed += int(c.jobs.size());
        // The log is put together only when the check fails; googletest doesn't evaluate the
        // streamed message otherwise.
        EXPECT_EQ(PrintedJobs(), printed) << [&] {
            std::string t;
            for (const auto& e : log_.Entries())
                t += e.message + "\n";
            return t;
        }();
    }
}

// The grid rounds the drift to one decimal, the lists do not.
TEST_F(ComponentListPrintTest, TheListsJudgeTheUnroundedDrift)
{
    // The drift is 11.24. Rounded to 11.2 it doesn't exceed the limit, so the grid says 合格;
    // unrounded it does, so the same row belongs on the fail list and not on the pass list.
    Store({{7, 100, 111.24, 100}});
    ResultsDataset grid(connections_);
    grid.SetConnection(Db());
    grid.SetQueryText(BuildResultsSql(11.2));
    grid.Open();
    ASSERT_TRUE(grid.Locate("h", 7));
    EXPECT_EQ(grid.FieldText("jy"), "合格");
    grid.Close();

    Print("不合格", 11.2);
    EXPECT_EQ(JobTexts(cups_.NewJobs()), (std::vector<std::vector<std::string>>{{"1-007 Fail"}}));
    // A list without rows sends no job at all, rather than an empty page.
    EXPECT_EQ(Print("合格", 11.2).jobs, 0);
    EXPECT_TRUE(cups_.NewJobs().empty());
}

// Rows without a component number 1 … 768 count in the pages but give no label.
TEST_F(ComponentListPrintTest, RowsOutsideTheBoardsCountWithoutALabel)
{
    std::vector<Readings> failing;
    for (int h = 1; h <= 42; ++h)
        failing.push_back(Failing(h));
    Store(failing);
    StoreRaw("0", 100, 150, 100);
    StoreRaw("800", 100, 150, 100);
    StoreRaw("5.5", 100, 150, 100);
    const auto outcome = Print("不合格", 11.2);
    EXPECT_EQ(outcome.rows, 45);
    EXPECT_EQ(outcome.labels, 42);
    // In order: 0, 1 … 5, 5.5, 6 … 42, 800. The first page holds rows 0 … 41.
    auto first = Labels(1, 5, " Fail");
    // Row 0, five labels, row 5.5 and these 35 make 1 + 5 + 1 + 35 = 42 rows, a full page with 40
    // labels. Components 41 and 42 are left for the second page, with row 800.
    const auto rest = Labels(6, 35, " Fail");
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(JobTexts(cups_.NewJobs()), (std::vector<std::vector<std::string>>{first, Labels(41, 2, " Fail")}));
    EXPECT_TRUE(log_.Contains("component list", "3 rows have no component number"));
}

TEST_F(ComponentListPrintTest, ACopyOfAllPagesIsKeptInTheDayFolder)
{
    std::vector<Readings> failing;
    for (int h = 1; h <= 50; ++h)
        failing.push_back(Failing(h));
    Store(failing);
    const auto outcome = Print("不合格", 11.2);
    const auto copy = ReportFolder() / DayFolder / "06时33分23秒_Fail.pdf";
    EXPECT_EQ(outcome.copy, copy);
    ASSERT_TRUE(fs::exists(copy));
    // 50 rows at 42 to a page: the copy holds both pages in one file, while the queue gets a job
    // for each.
    EXPECT_EQ(PageCount(copy), 2);
    const auto lines = ReadLines(copy);
    EXPECT_EQ(Texts(lines), Labels(1, 50, " Fail"));
    // Index 42 is the 43rd label, the first one on the second page.
    EXPECT_EQ(lines.at(42).page, 1);
    EXPECT_NE(RunCommand("pdffonts '" + copy.string() + "'").find("UMing"), std::string::npos)
        << "the copy is not drawn in the Song face";
    EXPECT_EQ(cups_.NewJobs().size(), 2u);

    // A second list in the same second keeps the first copy.
    Print("不合格", 11.2);
    EXPECT_TRUE(fs::exists(ReportFolder() / DayFolder / "06时33分23秒_Fail-2.pdf"));
    EXPECT_EQ(cups_.NewJobs().size(), 2u);
    // Two lists were printed by now, so a face logged per list would be counted twice.
    int faceLines = 0;
    for (const auto& e : log_.Entries())
        faceLines += e.message.find("AR PL UMing CN") != std::string::npos;
    EXPECT_EQ(faceLines, 1) << "the face is logged once";
}

TEST_F(ComponentListPrintTest, AFailedCopyDoesNotStopThePrinting)
{
    Store({Failing(5)});
    // The folder above the report folder is missing too, so the copy can't be written there; the
    // job must reach the queue all the same.
    const auto outcome = Print("不合格", 11.2, folder_ / "no-such-drive" / "试验报告_ISO124P");
    EXPECT_TRUE(outcome.copy.empty());
    EXPECT_TRUE(log_.Contains("component list", "no copy kept"));
    EXPECT_EQ(JobTexts(cups_.NewJobs()), (std::vector<std::vector<std::string>>{{"1-005 Fail"}}));
}

namespace {

// The poll tick's side of a failed list: what the program's actions do with
// the entry point, and a batch stored afterwards through the same connection.
class ListActions final : public CommandActions {
public:
    explicit ListActions(std::function<void(const std::string&)> print, std::function<void()> ingest)
        : print_(std::move(print)), ingest_(std::move(ingest))
    {
    }
    // Only this action and PrintComponentList do anything; the rest are empty to satisfy the
    // interface, and Wait returns at once so that a tick takes no time.
    void IngestBatch() override { ingest_(); }
    void ResetDatabase() override {}
    void ReopenResults() override {}
    void ShowResults() override {}
    void HideResults() override {}
    void ExportDailyReport() override {}
    void PrintComponentList(const std::string& verdict) override { print_(verdict); }
    void ReleaseResults() override {}
    void NotifyHostShutdown() override {}
    void Wait(int) override {}
    void RequestTermination() override {}

private:
    std::function<void(const std::string&)> print_;
    std::function<void()> ingest_;
};

}  // namespace

TEST_F(ComponentListPrintTest, WithoutADefaultPrinterTheTickEndsAndBatchesAreStillStored)
{
    Store({Failing(5)});
    {
        DefaultPrinter none("driftsort-no-such-printer");
        // Called directly, the list lets its PrintError out to the caller. The second half of the
        // test sends the same failure through the poller, which has to absorb it.
        EXPECT_THROW(Print("不合格", 11.2), PrintError);
    }
    EXPECT_TRUE(cups_.NewJobs().empty());

    DefaultPrinter none("driftsort-no-such-printer");
    ConversationItems items;
    bool ingested = false;
    ListActions actions([&](const std::string& verdict) { Print(verdict, 11.2); },
                        [&] {
                            // Uses the same connections_ as the failed list, so a transaction or
                            // lock left over from it would show up here.
                            Store({Failing(6)});
                            ingested = true;
                        });
    CommandPoller poller(items, actions, log_);
    // Command 6 leads to PrintComponentList. The item must be back at "0" after the tick even
    // though the action threw.
    items.SetText("shua", "6");
    poller.Timer1Timer();
    EXPECT_EQ(items.Text("shua"), "0");
    EXPECT_TRUE(log_.Contains("command 6", "there is no default printer")) << "the failure is logged";

    items.SetText("ddd", "1");
    items.SetText("sss", "1");
    items.SetText("shua", "1");
    poller.Timer1Timer();
    EXPECT_TRUE(ingested);
    ResultsDataset rows(connections_);
    rows.SetConnection(Db());
    rows.SetQueryText(BuildFailListSql(11.2));
    rows.Open();
    // Component 5 from the beginning and component 6 from the batch.
    EXPECT_EQ(rows.RecordCount(), 2) << "the database is still open for writing after the failed list";
    EXPECT_TRUE(cups_.NewJobs().empty());
}

TEST_F(ComponentListPrintTest, AQueueThatRefusesJobsFailsTheList)
{
    std::vector<Readings> failing;
    // One more than a page holds, so the list has two pages and the message can be checked for
    // naming the first of them.
    for (int h = 1; h <= 43; ++h)
        failing.push_back(Failing(h));
    Store(failing);
    RunCommand("cupsreject PDF");
    // Opens the queue again in a destructor, which runs however the test is left; otherwise the
    // tests after it would find the queue still refusing jobs.
    struct Accept {
        ~Accept() { RunCommand("cupsaccept PDF"); }
    } accept;
    try {
        Print("不合格", 11.2);
        // Reached only if Print returns normally. The try block replaces EXPECT_THROW because the
        // text of the error is checked as well.
        ADD_FAILURE() << "no failure";
    } catch (const PrintError& e) {
        EXPECT_NE(std::string(e.what()).find("page 1 of 2"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(cups_.NewJobs().empty());
}

TEST_F(ComponentListPrintTest, AVerdictWithoutAListIsRefused)
{
    // A failing row is stored so that the empty queue below is due to the refused verdict and not
    // to a lack of rows.
    Store({Failing(5)});
    EXPECT_THROW(Print("", 11.2), std::invalid_argument);
    EXPECT_TRUE(cups_.NewJobs().empty());
}
