// The report through the Excel adapter into real files from a real database,
// with the stand-in automation server in Excel's place.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "DataPassword.h"
#include "FileText.h"
#include "FixedClock.h"
#include "ReportCases.h"
#include "StandInExcel.h"
#include "TempFolder.h"
#include "common/InstallationFiles.h"
#include "common/Log.h"
#include "reports/DailyReport.h"
#include "reports/ReportLayout.h"
#include "reports/excel/ExcelSpreadsheets.h"
#include "reports/excel/ExcelWorkbook.h"
#include "store/BlankDatabase.h"
#include "store/DatabaseConnections.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test a folder of its own with a template and a blank database, and runs the report on
// them. A test first sets up its StandInExcel and changes files, readings or members, then calls
// Report and looks at the files, the log and the recorded calls. The order of the members matters:
// exe and reportFolder are built from folder, and office is built with log.
class ExcelReportTest : public ::testing::Test {
public:
    TempFolder folder;
    fs::path exe = folder / "install";
    fs::path reportFolder = folder / "E";
    WorkingParameters params = ReportParams;
    std::string password = Password;
    MemoryLog log;
    DatabaseConnections connections{Password};
    // A stand-in told to linger is ended soon after Quit.
    ExcelSpreadsheets office{log, ExcelOptions{L"Excel.Application", 1000ms}};
    FixedClock clock{ReportTime};
    std::chrono::seconds deadline{60};

    void SetUp() override
    {
        fs::create_directories(exe);
        fs::create_directories(reportFolder);
        WriteTemplate(StandInTemplate(Password));
        MakeBlankDatabase(exe / MeasurementDb, Password, 768);
    }
    // Runs before the members are destroyed, so the connections are closed while the folder object
    // still exists.
    void TearDown() override { connections.CloseAll(); }

    fs::path Template() const { return exe / ReportTemplate; }
    // ASSERT needs a function returning void and leaves only this helper: after a failed write the
    // calling test goes on.
    void WriteTemplate(const StandInBook& book) { ASSERT_TRUE(WriteStandInBook(Template(), book)); }
    // Uses EXPECT because it returns a value; when reading fails, the failure is recorded and the
    // caller still gets a book to compare.
    StandInBook Book(const fs::path& file)
    {
        StandInBook book;
        std::string error;
        EXPECT_TRUE(ReadStandInBook(file, book, error)) << error;
        return book;
    }
    // The context is put together anew on each call, so a change to deadline or params between two
    // reports takes effect.
    DailyReport Report()
    {
        return ExportDailyReport(
            ReportContext{reportFolder, exe, params, password, connections, office, clock, deadline, log});
    }
    // Goes through the same connections object that is handed to the report.
    Database& Db() { return connections.Get(exe / MeasurementDb); }
    // One line per entry with level, unit and message, so that a test can search the whole log for
    // a piece of text and print it when it fails.
    std::string Logged() const
    {
        std::string all;
        for (const auto& e : log.Entries())
            all += std::string(LevelName(e.level)) + " [" + e.unit + "] " + e.message + "\n";
        return all;
    }
};

TEST_F(ExcelReportTest, TheReportHoldsHeadersAndReadingsIsProtectedAndCopied)
{
    StandInExcel excel(folder / "excel");
    SeedReadings(Db());
    // Leaves a gap in the numbering: 768 - 1 = 767 results, and those after the gap move up one
    // row. A report that took the row from h instead of from the position in the results would
    // fail below.
    Db().Execute("delete from xxx where h=10");
    const auto r = Report();
    ASSERT_EQ(r.outcome, ReportOutcome::Copied) << Logged() << excel.Calls();
    EXPECT_EQ(r.file, ExpectedReport(reportFolder));
    ASSERT_TRUE(fs::exists(r.file));
    // The readings are written into the template itself and the report is a copy of it, so both
    // files must agree byte for byte.
    EXPECT_TRUE(SameBytes(FileText(r.file), FileText(Template())));
    // The report must be the sole entry in its folder, with no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(r.file.parent_path()), fs::directory_iterator()), 1);

    const auto rows = ResultRows(Db(), params.DiffLimit);
    ASSERT_EQ(rows.size(), 767u);
    ExpectFirstSheet(ReadStandInCells(r.file), params, rows);
    // h after the deleted component: row 12 holds component 11.
    EXPECT_EQ(ReadStandInCells(r.file).At(1, FirstDataRow + 9, ComponentColumn), "11");
    const StandInBook copy = Book(r.file);
    EXPECT_EQ(copy.password, std::optional<std::string>(Password));
    EXPECT_EQ(copy.format, 56);

    // Invisible, silent, in place, and quit: the process is gone when the report returns.
    const std::string calls = excel.Calls();
    // Each text is looked up on its own, so the order of the calls is not tested. The sizes show
    // that cells are written in blocks of 768 rows, although there are 767 results.
    for (const char* call :
         {"Application.Visible put = False", "Application.DisplayAlerts put = False", "Workbooks.Open get \"",
          "Worksheet.Unprotect get (a password)", "Worksheet.protect get (a password)", "Range.Value2 put = [768x3]",
          "Range.Value2 put = [768x1]", "Workbook.Save get", "Workbooks.Close get", "Application.Quit get"})
        EXPECT_TRUE(Has(calls, call)) << call << "\n" << calls;
    // Saving under a format is for a template that comes in another one, as in the next test.
    EXPECT_FALSE(Has(calls, "SaveAs")) << calls;
    EXPECT_FALSE(excel.Running());
    EXPECT_FALSE(Has(Logged(), Password)) << Logged();
}

TEST_F(ExcelReportTest, ATemplateInAnotherFormatIsSavedAsExcel97)
{
    StandInExcel excel(folder / "excel");
    WriteTemplate(StandInTemplate(Password, 51));
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied) << Logged();
    // Both files must have format 56: the template itself is converted from 51, not just the copy.
    EXPECT_EQ(Book(Template()).format, 56);
    EXPECT_EQ(Book(ExpectedReport(reportFolder)).format, 56);
    EXPECT_TRUE(Has(excel.Calls(), "Workbook.SaveAs get \"")) << excel.Calls();
}

// A template whose first sheet is another one is not written into.
TEST_F(ExcelReportTest, AFirstSheetThatIsNotTheReportsIsRefused)
{
    StandInExcel excel(folder / "excel");
    StandInBook book = StandInTemplate(Password);
    book.sheetName = "合格率";
    WriteTemplate(book);
    // Taken after the changed template is written, so the comparison below shows what the report
    // did to it and not what the test did.
    const std::string before = FileText(Template());
    EXPECT_EQ(Report().outcome, ReportOutcome::BadTemplate) << Logged();
    EXPECT_TRUE(Has(Logged(), "its first sheet is \"合格率\", not the report's \"试验报告\"; nothing written"))
        << Logged();
    EXPECT_FALSE(fs::exists(ExpectedReport(reportFolder)));
    EXPECT_TRUE(SameBytes(FileText(Template()), before));
    // The name has to be checked before any cell is written; a refusal after writing would fail
    // here even if nothing was saved.
    EXPECT_FALSE(Has(excel.Calls(), "Range.Value2 put")) << excel.Calls();
    EXPECT_FALSE(excel.Running());
}

TEST_F(ExcelReportTest, TwoReportsInOneSecondWriteOneFile)
{
    StandInExcel excel(folder / "excel");
    SeedReadings(Db());
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied) << Logged();
    // The clock is fixed, so the second report has the same file name as the first. The changed
    // reading tells them apart: 1234.5 in the file proves that the second one replaced the first.
    Db().Execute("update xxx set a=1234.5 where h=1");
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied) << Logged();
    EXPECT_EQ(ReadStandInCells(ExpectedReport(reportFolder)).At(1, FirstDataRow, ReadingsColumn), "1234.5");
    EXPECT_TRUE(SameBytes(FileText(ExpectedReport(reportFolder)), FileText(Template())));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(ExpectedReport(reportFolder).parent_path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(excel.Running());
}

TEST_F(ExcelReportTest, EndsWithoutAReportStartNoSpreadsheetProgram)
{
    StandInExcel excel(folder / "excel");
    // The rig gets the two steps it cannot do itself as callbacks: putting an intact template back
    // and running a report for its outcome.
    ReportRig rig{exe, reportFolder, log, [&] { WriteTemplate(StandInTemplate(Password)); },
                  [&] { return Report().outcome; }};
    ExpectEndsWithoutAReport(rig);
    EXPECT_EQ(excel.Pid(), 0u);
}

// Each end the spreadsheet program causes: logged with its own text, no copy,
// the template as it was, and no program left running.
TEST_F(ExcelReportTest, FailuresOfTheSpreadsheetProgramAreLoggedAndMakeNoCopy)
{
    struct Case {
        const char* name;
        const char* mode;  // what the stand-in is told; null: nothing registered
        std::string templatePassword;
        std::chrono::seconds deadline;
        ReportOutcome outcome;
        std::vector<std::string> logged;
    };
    // Cases that end by themselves have 60 s; those that can end only by the deadline have 3 s,
    // which keeps the wait short and selects the timing check below. Outliving Quit is the one
    // case that still yields a copy, since the program is ended after its work is done.
    const Case cases[] = {
        {"no spreadsheet program registered",
         nullptr,
         Password,
         60s,
         ReportOutcome::Failed,
         {"opening it in the office: no spreadsheet program registered as Excel.Application"}},
        {"a wrong password",
         "",
         "another",
         60s,
         ReportOutcome::Failed,
         {"unprotecting the first sheet: Unprotect: Microsoft Excel (stand-in): The password you supplied is not "
          "correct",
          "(0x800A03EC)"}},
        {"a save refused",
         "fail Save",
         Password,
         60s,
         ReportOutcome::Failed,
         {"saving the template: saving the workbook: Save: Microsoft Excel (stand-in): The stand-in was told to "
          "refuse save."}},
        {"a call that fails", "fail protect", Password, 60s, ReportOutcome::Failed, {"protecting the first sheet"}},
        {"a member it does not have",
         "unknown ProtectContents",
         Password,
         60s,
         ReportOutcome::Failed,
         {"unprotecting the first sheet: asking whether the first sheet is protected: ProtectContents: ",
          "(0x80020006)"}},
        {"a call that hangs",
         "hang Save",
         Password,
         3s,
         ReportOutcome::Failed,
         {"saving the template: the spreadsheet program did not finish by the deadline and was ended"}},
        {"a program that outlives Quit",
         "linger",
         Password,
         60s,
         ReportOutcome::Copied,
         {"the spreadsheet program was still running after Quit; it was ended"}},
        // Last: under Wine the next start waits for the system to give up on this one.
        {"a program that never starts",
         "never-start",
         Password,
         3s,
         ReportOutcome::Failed,
         {"the spreadsheet program did not start by the deadline; it was ended"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a fixed clock all cases share one report name. The copy made by the case that
        // outlives Quit would otherwise still be there when the next case expects none.
        fs::remove_all(reportFolder);
        fs::create_directories(reportFolder);
        StandInBook book = StandInTemplate(c.templatePassword);
        WriteTemplate(book);
        const std::string before = FileText(Template());
        // Emptied for each case, so that a text logged by an earlier one cannot satisfy this one.
        log = MemoryLog();
        deadline = c.deadline;
        std::optional<StandInExcel> excel;
        if (c.mode)
            excel.emplace(folder / ("excel-" + std::to_string(n++)), c.mode);
        else
            StandInExcel::Unregister();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Report().outcome, c.outcome) << Logged();
        const auto took = std::chrono::steady_clock::now() - start;
        for (const auto& text : c.logged)
            EXPECT_TRUE(Has(Logged(), text)) << text << "\n" << Logged();
        // The template is compared only for failed reports; a successful one writes its readings
        // into it.
        if (c.outcome == ReportOutcome::Failed) {
            EXPECT_TRUE(Has(Logged(), "no copy made")) << Logged();
            EXPECT_FALSE(fs::exists(ExpectedReport(reportFolder)));
            EXPECT_TRUE(SameBytes(FileText(Template()), before));
        }
        // For a deadline of 3 s the report must take at least 3 s and less than 11 s: it may not
        // give up early, and ending the program may add up to 8 s.
        if (c.deadline < 60s) {
            EXPECT_GE(took, c.deadline);
            EXPECT_LT(took, c.deadline + 8s);
        }
        if (excel) {
            // Holds for the program that never starts as well: its process must have existed, or
            // the check that it is gone would prove nothing.
            EXPECT_NE(excel->Pid(), 0u) << "the stand-in never started";
            EXPECT_FALSE(excel->Running()) << "the spreadsheet program outlived the report";
        }
    }
}

// The arguments are first row, first column, number of rows and number of columns. For 3, 3, 768,
// 3 the last row is 3 + 768 - 1 = 770 and the last column 3 + 3 - 1 = 5, which is E.
TEST(ExcelRangeTest, BlocksAreAddressedFromTheirFirstCell)
{
    EXPECT_EQ(RangeAddress(3, 3, 768, 3), "C3:E770");
    EXPECT_EQ(RangeAddress(3, 1, 1, 1), "A3:A3");
    // The block crosses from one letter to two: column 26 is Z and 27 is AA.
    EXPECT_EQ(RangeAddress(1, 26, 2, 2), "Z1:AA2");
    // The same step from two letters to three: 26 * 26 + 26 = 702 is ZZ, so 703 is AAA.
    EXPECT_EQ(RangeAddress(1, 702, 1, 2), "ZZ1:AAA1");
}

}  // namespace
