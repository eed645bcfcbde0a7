// The steps of a report against a scripted workbook, with a real database.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "DataPassword.h"
#include "FileText.h"
#include "FixedClock.h"
#include "TempFolder.h"
#include "common/InstallationFiles.h"
#include "common/Log.h"
#include "common/PathText.h"
#include "reports/DailyReport.h"
#include "reports/ExportReport.h"
#include "reports/ReportLayout.h"
#include "reports/Workbook.h"
#include "store/BlankDatabase.h"
#include "store/Database.h"
#include "store/DatabaseConnections.h"

using namespace driftsort;
namespace fs = std::filesystem;

namespace {

// The contexts hold a reference to it.
const std::string Password = test::Password;

// What the workbook is asked with the data password.
const std::string Unprotect = std::string("unprotect ") + Password;
const std::string Protect = std::string("protect ") + Password;

// What the workbook does, and what it was asked.
struct Script {
    bool startsProtected = true;
    bool staysProtected = false;  // unprotect "succeeds", but the sheet stays protected
    bool modified = true;
    std::string sheetName = ReportSheetName;
    std::string failOn;  // "open", "not a workbook", "unprotect", "save", "close", ...
    // Calls in the order they were made, kept here because the workbook object may be gone by the
    // time a test looks.
    std::vector<std::string> calls;
    std::vector<std::pair<int, int>> blockAt;
    std::vector<ReportBlock> blocks;
    std::chrono::steady_clock::time_point deadline;
};

class ScriptedWorkbook final : public Workbook {
public:
    explicit ScriptedWorkbook(Script& s) : s_(s), protected_(s.startsProtected) {}
    std::string FirstSheetName() override { return Step("name?"), s_.sheetName; }
    bool FirstSheetProtected() override { return Step("protected?"), protected_; }
    void UnprotectFirstSheet(const std::string& password) override
    {
        Step("unprotect " + password, "unprotect");
        if (password != Password) throw SpreadsheetError("wrong password");
        if (!s_.staysProtected) protected_ = false;
    }
    void ProtectFirstSheet(const std::string& password) override
    {
        Step("protect " + password, "protect");
        protected_ = true;
    }
    void SetText(int row, int column, const std::string& text) override
    {
        Step(std::to_string(row) + "," + std::to_string(column) + " " + text, "text");
    }
    void SetBlock(int row, int column, const ReportBlock& block) override
    {
        Step("block " + std::to_string(row) + "," + std::to_string(column), "block");
        s_.blockAt.emplace_back(row, column);
        s_.blocks.push_back(block);
    }
    bool Modified() override { return Step("modified?"), s_.modified; }
    void Save() override { Step("save", "save"); }
    void Close() override { Step("close", "close"); }

private:
    // Records first and throws afterwards, so the failing call is the last one before any cleanup.
    // The two questions pass no step name and cannot be made to fail; the test for an empty name
    // keeps them from matching an empty failOn.
    void Step(const std::string& call, const std::string& step = "")
    {
        s_.calls.push_back(call);
        if (!step.empty() && step == s_.failOn) throw SpreadsheetError(step + " failed");
    }
    Script& s_;
    bool protected_;
};

class ScriptedSpreadsheets final : public Spreadsheets {
public:
    explicit ScriptedSpreadsheets(Script& s) : s_(s) {}
    std::unique_ptr<Workbook> Open(const fs::path& file, std::chrono::steady_clock::time_point deadline) override
    {
        s_.calls.push_back("open " + file.filename().string());
        s_.deadline = deadline;
        if (s_.failOn == "open") throw SpreadsheetError("no office");
        if (s_.failOn == "not a workbook") throw NotAWorkbookError("the office reads text");
        return std::make_unique<ScriptedWorkbook>(s_);
    }

private:
    Script& s_;
};

class ReportStepsTest : public ::testing::Test {
public:
    test::TempFolder temp;
    fs::path folder = temp.Path();
    fs::path exe = folder / "install";
    fs::path reportFolder = folder / "E" / PathFromUtf8("试验报告_ISO124P");
    WorkingParameters params{25, -45, 85, 768, 11.2};
    DatabaseConnections connections{Password};
    MemoryLog log;
    Script script;
    ScriptedSpreadsheets office{script};
    test::FixedClock clock{{2010, 6, 17, 14, 5, 9}};

    void SetUp() override
    {
        fs::create_directories(exe);
        fs::create_directories(reportFolder);
        std::ofstream(exe / ReportTemplate, std::ios::binary) << "the template's bytes";
        MakeBlankDatabase(exe / MeasurementDb, Password, 768);
        Database& db = connections.Get(exe / MeasurementDb);
        db.Execute("update xxx set a=100, b=110, c=95 where h=1");
        db.Execute("update xxx set a=1.5, c=-3 where h=2");
        db.Execute("delete from xxx where h=3");
    }
    void TearDown() override { connections.CloseAll(); }

    // The connections are a parameter so that a test can pass some with a wrong key while the
    // sheet password stays right.
    ReportEnvironment Env(DatabaseConnections& with)
    {
        return {params, Password, exe / MeasurementDb, with, office, std::chrono::seconds(120), log};
    }
    fs::path Target() const { return folder / "target.xls"; }
    ReportOutcome Export() { return ExportReport(exe / ReportTemplate, Target(), Env(connections)); }
    // Built again on each call, so changes a test makes to reportFolder or params take effect in
    // its next report.
    ReportContext Context()
    {
        return {reportFolder, exe, params, Password, connections, office, clock, std::chrono::seconds(120), log};
    }
};

// Written in the form that SetText records: row, comma, column, blank, text.
const std::vector<std::string> Headers{"2,3 25℃测量值(mv)",    "2,4 -45℃测量值(mv)",   "2,5 85℃测量值(mv)",
                                       "2,6 低温差值(11.2mv)", "2,7 高温差值(11.2mv)", "2,9 11.2"};

// Takes the first list by value and extends that copy, so the caller's list stays as it was.
std::vector<std::string> Calls(std::vector<std::string> before, const std::vector<std::string>& middle,
                               const std::vector<std::string>& after)
{
    before.insert(before.end(), middle.begin(), middle.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

}  // namespace

TEST_F(ReportStepsTest, AFilledTemplateIsProtectedSavedClosedAndCopied)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Export(), ReportOutcome::Copied);
    EXPECT_EQ(script.calls, Calls({"open DReport.xls", "name?", "protected?", Unprotect, "protected?"}, Headers,
                                  {"block 3,3", "block 3,1", Protect, "modified?", "save", "close"}));
    EXPECT_GE(script.deadline, start + std::chrono::seconds(120));
    EXPECT_LE(script.deadline, std::chrono::steady_clock::now() + std::chrono::seconds(120));
    ASSERT_EQ(script.blocks.size(), 2u);
    const ReportBlock& abc = script.blocks[0];
    const ReportBlock& h = script.blocks[1];
    ASSERT_EQ(abc.size(), std::size_t(TemplateDataRows));
    EXPECT_EQ(abc[0], (std::vector<ReportCell>{100.0, 110.0, 95.0}));
    EXPECT_EQ(abc[1], (std::vector<ReportCell>{1.5, std::nullopt, -3.0}));
    EXPECT_EQ(abc[2], (std::vector<ReportCell>(3)));  // h=4 has no readings
    EXPECT_EQ(abc[766], (std::vector<ReportCell>(3)));
    EXPECT_EQ(abc[767], (std::vector<ReportCell>(3)));  // the deleted row leaves the last one empty
    EXPECT_EQ(h[1], std::vector<ReportCell>{2.0});
    EXPECT_EQ(h[2], std::vector<ReportCell>{4.0});  // h=3 is gone: A keeps the labels right
    EXPECT_EQ(h[766], std::vector<ReportCell>{768.0});
    EXPECT_EQ(h[767], std::vector<ReportCell>{std::nullopt});
    EXPECT_EQ(test::FileText(Target()), "the template's bytes");
    EXPECT_TRUE(log.Contains("report", "written"));
}

TEST_F(ReportStepsTest, EachStepsFailureEndsAsItShould)
{
    struct Case {
        const char* name;
        std::function<void(Script&)> arrange;
        ReportOutcome outcome;
        std::vector<std::string> lastCalls;  // the end of the calls
        const char* logged;
    };
    const Case cases[] = {
        {"no office",
         [](Script& s) { s.failOn = "open"; },
         ReportOutcome::Failed,
         {"open DReport.xls"},
         "opening it in the office: no office"},
        {"wrong password",
         [](Script& s) { s.failOn = "unprotect"; },
         ReportOutcome::Failed,
         {Unprotect, "close"},
         "unprotecting the first sheet"},
        {"stays protected",
         [](Script& s) { s.staysProtected = true; },
         ReportOutcome::Copied,
         {Unprotect, "protected?", "close"},
         "stays protected"},
        {"not protected at all",
         [](Script& s) { s.startsProtected = false; },
         ReportOutcome::Copied,
         {Protect, "modified?", "save", "close"},
         "written"},
        {"nothing changed",
         [](Script& s) { s.modified = false; },
         ReportOutcome::Copied,
         {Protect, "modified?", "close"},
         "written"},
        {"writing a header",
         [](Script& s) { s.failOn = "text"; },
         ReportOutcome::Failed,
         {Headers[0], "close"},
         "writing the headers"},
        {"writing the readings",
         [](Script& s) { s.failOn = "block"; },
         ReportOutcome::Failed,
         {"block 3,3", "close"},
         "writing the readings: block failed"},
        {"not a workbook",
         [](Script& s) { s.failOn = "not a workbook"; },
         ReportOutcome::BadTemplate,
         {"open DReport.xls"},
         "is refused: the office reads text; nothing written"},
        {"another first sheet",
         [](Script& s) { s.sheetName = "合格率"; },
         ReportOutcome::BadTemplate,
         {"open DReport.xls", "name?", "close"},
         "its first sheet is \"合格率\", not the report's \"试验报告\""},
        {"protecting",
         [](Script& s) { s.failOn = "protect"; },
         ReportOutcome::Failed,
         {Protect, "close"},
         "protecting the first sheet"},
        {"saving",
         [](Script& s) { s.failOn = "save"; },
         ReportOutcome::Failed,
         {"save", "close"},
         "saving the template"},
        {"ending the office",
         [](Script& s) { s.failOn = "close"; },
         ReportOutcome::Failed,
         {"save", "close"},
         "ending the office"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Target());
        script = Script();
        c.arrange(script);
        log = MemoryLog();
        EXPECT_EQ(Export(), c.outcome);
        ASSERT_GE(script.calls.size(), c.lastCalls.size());
        EXPECT_EQ(std::vector<std::string>(script.calls.end() - c.lastCalls.size(), script.calls.end()), c.lastCalls);
        EXPECT_TRUE(log.Contains("report", c.logged));
        EXPECT_EQ(fs::exists(Target()), c.outcome == ReportOutcome::Copied);
        // Every end but a copy names the template.
        if (c.outcome == ReportOutcome::Failed) {
            EXPECT_TRUE(log.Contains("report", "report from " + Utf8FromPath(exe / ReportTemplate) + ": "));
            EXPECT_TRUE(log.Contains("report", "no copy made"));
        }
        if (c.outcome == ReportOutcome::BadTemplate) {
            EXPECT_TRUE(log.Contains("report", "the template " + Utf8FromPath(exe / ReportTemplate)));
            EXPECT_EQ(std::count_if(script.calls.begin(), script.calls.end(),
                                    [](const std::string& call) { return call.starts_with("2,"); }),
                      0);
        }
        EXPECT_EQ(test::FileText(exe / ReportTemplate), "the template's bytes");
    }
}

// The readings are read before the office starts: without them there is no
// report, and the spreadsheet program is not even started.
TEST_F(ReportStepsTest, UnreadableReadingsGiveNoReportAndStartNoOffice)
{
    DatabaseConnections wrongKey("not the password");
    EXPECT_EQ(ExportReport(exe / ReportTemplate, Target(), Env(wrongKey)), ReportOutcome::Failed);
    EXPECT_TRUE(script.calls.empty());
    EXPECT_TRUE(log.Contains("report", "cannot be read"));
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(test::FileText(exe / ReportTemplate), "the template's bytes");
}

TEST_F(ReportStepsTest, MissingFilesAndAnUnwritableTargetAreLogged)
{
    EXPECT_EQ(ExportReport(exe / "none.xls", Target(), Env(connections)), ReportOutcome::NoTemplate);
    EXPECT_TRUE(log.Contains("report", "no template"));
    const ReportEnvironment noDb{params, Password, exe / "none.mdb", connections, office, std::chrono::seconds(1), log};
    EXPECT_EQ(ExportReport(exe / ReportTemplate, Target(), noDb), ReportOutcome::NoDatabase);
    EXPECT_TRUE(log.Contains("report", "no database"));
    EXPECT_TRUE(script.calls.empty());  // neither started the office

    const fs::path nowhere = folder / "missing" / "target.xls";
    EXPECT_EQ(ExportReport(exe / ReportTemplate, nowhere, Env(connections)), ReportOutcome::CopyFailed);
    EXPECT_TRUE(log.Contains("report", "copying the report from " + (exe / ReportTemplate).string()));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(ReportStepsTest, TheDailyReportMakesItsDayFolderAndNamesItsFile)
{
    const fs::path day = reportFolder / PathFromUtf8("2010年06月17日");
    const DailyReport first = ExportDailyReport(Context());
    EXPECT_EQ(first.outcome, ReportOutcome::Copied);
    EXPECT_EQ(first.file, day / PathFromUtf8("14时05分09秒_768.xls"));
    // The same second again: the same file, written over.
    std::ofstream(exe / ReportTemplate, std::ios::binary | std::ios::trunc) << "the second report";
    EXPECT_EQ(ExportDailyReport(Context()).file, first.file);
    EXPECT_EQ(test::FileText(first.file), "the second report");
    EXPECT_EQ(std::distance(fs::directory_iterator(day), fs::directory_iterator()), 1);
    // A new day: its folder first.
    clock.now = {2010, 6, 18, 0, 0, 1};
    params.MaxComponent = 16;
    EXPECT_EQ(ExportDailyReport(Context()).file,
              reportFolder / PathFromUtf8("2010年06月18日") / PathFromUtf8("00时00分01秒_16.xls"));
    EXPECT_TRUE(fs::exists(reportFolder / PathFromUtf8("2010年06月18日") / PathFromUtf8("00时00分01秒_16.xls")));
    // No template: the day folder is made all the same, and nothing else happens.
    fs::remove(exe / ReportTemplate);
    clock.now = {2010, 6, 19, 8, 0, 0};
    script.calls.clear();
    EXPECT_EQ(ExportDailyReport(Context()).outcome, ReportOutcome::NoTemplate);
    EXPECT_TRUE(fs::is_directory(reportFolder / PathFromUtf8("2010年06月19日")));
    EXPECT_TRUE(script.calls.empty());
}

TEST_F(ReportStepsTest, NoDayFolderNoReport)
{
    struct Case {
        const char* name;
        // Each case changes the fixture itself, through its public members, just before the report
        // is made.
        std::function<void(ReportStepsTest&)> arrange;
        const char* logged;
    };
    // The day folder can fail in three ways: no report folder at all, a plain file already using
    // the day's name, or a missing parent. In the last case one level would have to be made above
    // the day folder, and the export refuses to do that.
    const Case cases[] = {
        {"no report folder set", [](ReportStepsTest& t) { t.reportFolder.clear(); }, "no report folder"},
        {"a file where the day folder goes",
         [](ReportStepsTest& t) { std::ofstream(t.reportFolder / PathFromUtf8("2010年06月17日")) << "x"; },
         "cannot make the day folder"},
        {"the report folder itself missing (one level only)",
         [](ReportStepsTest& t) { t.reportFolder = t.folder / "F" / PathFromUtf8("试验报告_ISO124P"); },
         "cannot make the day folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the cases change reportFolder, so it is put back at the end of the loop. The file
        // planted by the second case stays on disk, but the third looks in another folder and is
        // not affected.
        const fs::path saved = reportFolder;
        c.arrange(*this);
        script.calls.clear();
        log = MemoryLog();
        const DailyReport r = ExportDailyReport(Context());
        EXPECT_EQ(r.outcome, ReportOutcome::Skipped);
        EXPECT_TRUE(r.file.empty());
        EXPECT_TRUE(script.calls.empty());
        EXPECT_TRUE(log.Contains("report", c.logged));
        reportFolder = saved;
    }
    // Confirms that the failed attempt did not create any part of the missing path.
    EXPECT_FALSE(fs::exists(folder / "F"));
}
