// The report through the real office into real files, from a real database.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XArrayFormulaRange.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "ReportFixture.h"
#include "common/Log.h"
#include "common/NumberText.h"
#include "reports/DailyReport.h"
#include "reports/ReportLayout.h"
#include "reports/uno/OfficeSession.h"
#include "reports/uno/UnoProperties.h"
#include "reports/uno/UnoSpreadsheets.h"
#include "reports/uno/UnoText.h"
#include "store/BlankDatabase.h"
#include "store/DatabaseConnections.h"
#include "store/QueryTexts.h"

using namespace driftsort;
using namespace driftsort::test;
namespace fs = std::filesystem;
using namespace css;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;

namespace {

using ReportExportTest = ReportFixture;

// f(sheets) on the workbook in an office of its own, then stored back as
// Excel 97 when asked.
void InOffice(const fs::path& file, bool store, std::chrono::seconds deadline,
              const std::function<void(const Reference<container::XIndexAccess>&)>& f)
{
    OfficeSession session({RealOffice(), SharedProfile()}, std::chrono::steady_clock::now() + deadline);
    Reference<frame::XComponentLoader> loader(session.Desktop(), uno::UNO_QUERY_THROW);
    // Hidden loads the workbook without a window, and _blank gives it a frame of its own.
    Reference<lang::XComponent> doc =
        loader->loadComponentFromURL(FileUrl(file), "_blank", 0, Properties({Property("Hidden", Any(true))}));
    f(Reference<container::XIndexAccess>(Reference<sheet::XSpreadsheetDocument>(doc, uno::UNO_QUERY_THROW)->getSheets(),
                                         uno::UNO_QUERY_THROW));
    // The target is the very file that was loaded, hence Overwrite. The filter name keeps it an
    // Excel 97 file instead of leaving the format to the office.
    if (store)
        Reference<frame::XStorable>(doc, uno::UNO_QUERY_THROW)
            ->storeToURL(FileUrl(file), Properties({Property("FilterName", Any(OUString("MS Excel 97"))),
                                                    Property("Overwrite", Any(true))}));
    // The document is closed before the office is told to end. With true, whoever objects to the
    // closing takes over the duty to close it later.
    Reference<util::XCloseable>(doc, uno::UNO_QUERY_THROW)->close(true);
    session.Terminate();
}

TEST_F(ReportExportTest, ReportHoldsHeadersReadingsAndTheTemplatesVerdicts)
{
    Seed();
    // Without component 10, row and component number no longer run in step: data row 9, counted
    // from 0, holds component 11. A report that derived one from the other would fail from there
    // on.
    Delete(10);
    const auto r = Report();
    ASSERT_EQ(r.outcome, ReportOutcome::Copied) << OutcomeName(r.outcome);
    EXPECT_EQ(r.file, Expected());
    ASSERT_TRUE(fs::exists(Expected()));
    // The report is saved in the template and copied from there, so both files must agree to the
    // last byte.
    EXPECT_EQ(FileText(Template()), FileText(Expected()));
    // The day folder holds the copy and nothing else, so no temporary file was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Expected().parent_path()), fs::directory_iterator()), 1);

    const Cells cells = ReadBack(Expected());
    const auto rows = Results();
    ASSERT_EQ(rows.size(), 767u);
    ExpectFirstSheet(cells, params, rows);
    // The template's own formulas: the board position and the verdict of each row.
    std::map<int, std::string> verdictOf;
    // Boards count from 1 to 6 and index 0 stays unused. Components 1 to 128 belong to board 1,
    // component 129 to board 2: (129 - 1) / 128 + 1 = 2.
    int passed[7] = {}, failed[7] = {};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = FirstDataRow + int(i);
        const auto& x = rows[i];
        SCOPED_TRACE("h=" + std::to_string(x.h));
        EXPECT_EQ(cells.At(1, row, 2), "'" + Label(x.h));
        // Here the template's formula meets the verdict of the query, two separate calculations of
        // the same rule. A component without a verdict shows an empty cell.
        EXPECT_EQ(cells.At(1, row, 8), x.jy.empty() ? "" : "'" + x.jy);
        verdictOf[x.h] = x.jy;
        const int board = (x.h - 1) / 128 + 1;
        if (x.jy == "合格") ++passed[board];
        if (x.jy == "不合格") ++failed[board];
    }
    // These three have readings set by hand in SeedReadings, so they tie the comparison to known
    // verdicts; query and template agreeing on a wrong one would show here.
    EXPECT_EQ(verdictOf[1], "合格");
    EXPECT_EQ(verdictOf[3], "不合格");
    EXPECT_EQ(verdictOf[4], "");

    int allPassed = 0, allFailed = 0;
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE("board " + std::to_string(k));
        // Board k stands in row k + 1 of the second sheet: judged, passed, failed. A component
        // without a verdict is in none of the three counts.
        EXPECT_EQ(cells.At(2, k + 1, 2), std::to_string(passed[k] + failed[k]));
        EXPECT_EQ(cells.At(2, k + 1, 3), std::to_string(passed[k]));
        EXPECT_EQ(cells.At(2, k + 1, 4), std::to_string(failed[k]));
        allPassed += passed[k];
        allFailed += failed[k];
    }
    EXPECT_EQ(cells.At(2, 8, 3), std::to_string(allPassed));
    EXPECT_EQ(cells.At(2, 8, 4), std::to_string(allFailed));
    // The cell was read back as a text of 15 significant digits, so the share is compared with a
    // tolerance, not for equality.
    EXPECT_NEAR(std::stod(cells.At(2, 8, 5)), double(allPassed) / (allPassed + allFailed), 1e-12);

    for (int p = 1; p <= 128; ++p)
        for (int k = 1; k <= 6; ++k) {
            // The third sheet is a map with positions downwards and boards across. Position 3 of
            // board 2 is component 128 + 3 = 131 and stands in row 4, column 3.
            const int h = (k - 1) * 128 + p;
            // The deleted component 10 has no entry and must leave its place empty, like a
            // component without a verdict.
            const std::string v = verdictOf.count(h) ? verdictOf[h] : "";
            EXPECT_EQ(cells.At(3, p + 1, k + 1), v.empty() ? "" : "'" + v) << "component " << h;
        }

    // The first sheet is protected with the data password and no other.
    auto book = office.Open(Expected(), std::chrono::steady_clock::now() + deadline);
    EXPECT_TRUE(book->FirstSheetProtected());
    // A refused password must also leave the protection in place, so it is asked for again before
    // the right password lifts it.
    EXPECT_THROW(book->UnprotectFirstSheet("wrong"), SpreadsheetError);
    EXPECT_TRUE(book->FirstSheetProtected());
    book->UnprotectFirstSheet(Password);
    EXPECT_FALSE(book->FirstSheetProtected());
    book->Close();
}

// The office follows the environment's locale; one with a decimal comma
// must not turn the template's verdicts and counts into errors.
TEST_F(ReportExportTest, AStationWithADecimalCommaGetsTheSameVerdicts)
{
    const char* before = std::getenv("LC_ALL");
    // The text is copied because setenv may invalidate what getenv returned. After this, before
    // only tells whether the variable was set at all.
    const std::string kept = before ? before : "";
    struct Restore {
        const char* before;
        const std::string& kept;
        // A destructor puts the locale back even when an ASSERT leaves the test early; otherwise
        // later tests would run under the German one.
        ~Restore() { before ? setenv("LC_ALL", kept.c_str(), 1) : unsetenv("LC_ALL"); }
    } restore{before, kept};
    // Set before the report, because the office inherits the environment at the moment it is
    // started.
    setenv("LC_ALL", "de_DE.UTF-8", 1);

    Seed();
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied);
    const Cells cells = ReadBack(Expected());
    EXPECT_EQ(cells.At(1, FirstDataRow, 8), "'合格");
    EXPECT_EQ(cells.At(1, FirstDataRow + 2, 8), "'不合格");
    EXPECT_EQ(cells.At(2, 2, 2), "127");  // board 1: 128 components, one unmeasured
    // Row 4 of the map is position 3 and column 2 is board 1, so this is component 3 again, the
    // one that failed on the first sheet.
    EXPECT_EQ(cells.At(3, 4, 2), "'不合格");
}

// A template of the station's own may hold array formulas; a report must
// keep them formulas, in the copy and in the template it saves.
TEST_F(ReportExportTest, ArrayFormulasOfTheTemplateStayFormulas)
{
    // UNO counts sheets, rows and columns from 0, while Cells counts from 1. Index 1 is therefore
    // sheet 2 below, and K2 is row 2, column 11.
    InOffice(Template(), true, deadline, [](const Reference<container::XIndexAccess>& sheets) {
        Reference<sheet::XSpreadsheet> yield(sheets->getByIndex(1), uno::UNO_QUERY_THROW);
        Reference<sheet::XArrayFormulaRange>(yield->getCellRangeByName("K2:K3"), uno::UNO_QUERY_THROW)
            ->setArrayFormula("=B2:B3*2");
    });
    Seed();
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied);
    const Cells cells = ReadBack(Expected());
    EXPECT_EQ(cells.At(2, 2, 11), "254");  // twice board 1's 127 judged components
    // Every one of board 2's 128 components has a verdict, which gives twice 128.
    EXPECT_EQ(cells.At(2, 3, 11), "256");
    // The cells were read from the copy only; equal bytes extend the result to the saved template.
    EXPECT_EQ(FileText(Template()), FileText(Expected()));
}

// Text formulas are entered again so that their results are stored; entered
// again they keep their constants to the last bit (a formula's text has 15
// digits) and each cell its own type of result.
TEST_F(ReportExportTest, FormulasEnteredAgainKeepTheirConstantsAndEachCellsResult)
{
    InOffice(Template(), true, deadline, [](const Reference<container::XIndexAccess>& sheets) {
        Reference<sheet::XSpreadsheet> yield(sheets->getByIndex(1), uno::UNO_QUERY_THROW);
        // 2^53, which a formula's text of 15 digits makes 9007199254740990; column M mixes texts and numbers.
        Sequence<Sequence<OUString>> formulas(TemplateDataRows);
        // Formula row i looks at reading a of data row i on the report sheet, so both sheets run
        // in step.
        for (int i = 0; i < TemplateDataRows; ++i) {
            const std::string a = "$'" + std::string(ReportSheetName) + "'.C" + std::to_string(FirstDataRow + i);
            // The first formula gives a text, a number or another text depending on the reading;
            // the second gives a text in every row.
            const OUString row[] = {Ou("=IF(" + a + "=9007199254740992;\"exact\";IF(" + a + ">0;" + a + ";\"none\"))"),
                                    Ou("=IF(" + a + "=9007199254740992;\"exact\";\"other\")")};
            formulas.getArray()[i] = Sequence<OUString>(row, 2);
        }
        // The positions are left, top, right, bottom, counted from 0: columns M and N from row 2
        // down, one row for each data row.
        Reference<sheet::XCellRangeFormula>(yield->getCellRangeByPosition(12, 1, 13, TemplateDataRows),
                                            uno::UNO_QUERY_THROW)
            ->setFormulaArray(formulas);
    });
    Seed();
    // With the constant shortened to 9007199254740990 the first reading would miss the equality
    // and appear as a number. The 5 puts a number between texts, and the negative readings take
    // the last branch.
    SetReadings({{9007199254740992.0, 1, 1}, {5, 5, 5}, {-5, -5, -5}, {-6, -6, -6}, {-7, -7, -7}});
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied);
    const Cells cells = ReadBack(Expected());
    EXPECT_EQ(cells.At(2, 2, 13), "'exact");
    EXPECT_EQ(cells.At(2, 3, 13), "5");
    for (int row : {4, 5, 6})
        EXPECT_EQ(cells.At(2, row, 13), "'none") << row;
    EXPECT_EQ(cells.At(2, 2, 14), "'exact");
    // Rows without a reading give the same text, down to the last row of the range, so the formula
    // reached the end of the column.
    for (int row : {3, 4, 100, TemplateDataRows + 1})
        EXPECT_EQ(cells.At(2, row, 14), "'other") << row;

    // The formulas as stored: 2^53 to the last bit in the first row and the last.
    InOffice(Expected(), false, deadline, [](const Reference<container::XIndexAccess>& sheets) {
        Reference<sheet::XSpreadsheet> yield(sheets->getByIndex(1), uno::UNO_QUERY_THROW);
        // Row index 1 is the sheet's row 2, and index TemplateDataRows is the last row of the
        // formulas; column index 13 is N.
        for (int row : {1, TemplateDataRows}) {
            std::vector<double> constants;
            // The tokens carry the constant as a double, whereas the formula's text would round it
            // to 15 digits. The extraction fails for texts and references, which are thereby
            // passed over.
            for (const auto& token :
                 Reference<sheet::XFormulaTokens>(yield->getCellByPosition(13, row), uno::UNO_QUERY_THROW)->getTokens())
                if (double d; token.Data >>= d) constants.push_back(d);
            EXPECT_EQ(constants, std::vector<double>{9007199254740992.0}) << row;
        }
    });
}

// Hidden rows and columns of a station's own template: the office's fill of
// like formulas passes over them, and a copy of its first row keeps only its
// type. Every row keeps its own text result, hidden or not, and what was
// hidden stays hidden.
TEST_F(ReportExportTest, TextFormulasInHiddenRowsAndColumnsKeepTheirResults)
{
    // Gives the visibility of the columns or rows from ... to, both included and counted from 0. A
    // range one cell thick is enough, as its columns and rows are those of the whole sheet.
    auto visible = [](const Reference<table::XCellRange>& sheet, bool column, int from, int to) {
        Reference<table::XColumnRowRange> range(
            column ? sheet->getCellRangeByPosition(from, 0, to, 0) : sheet->getCellRangeByPosition(0, from, 0, to),
            uno::UNO_QUERY_THROW);
        Reference<container::XIndexAccess> lines(
            column ? Reference<container::XIndexAccess>(range->getColumns(), uno::UNO_QUERY_THROW)
                   : Reference<container::XIndexAccess>(range->getRows(), uno::UNO_QUERY_THROW));
        std::vector<bool> shown;
        for (sal_Int32 i = 0; i < lines->getCount(); ++i) {
            bool v = false;
            Reference<beans::XPropertySet>(lines->getByIndex(i), uno::UNO_QUERY_THROW)
                ->getPropertyValue("IsVisible") >>= v;
            shown.push_back(v);
        }
        return shown;
    };
    // The cell at (index, index) lies in the column as well as in the row of that number, so one
    // range serves both cases.
    auto hide = [](const Reference<table::XCellRange>& sheet, bool column, int index) {
        Reference<table::XColumnRowRange> range(sheet->getCellRangeByPosition(index, index, index, index),
                                                uno::UNO_QUERY_THROW);
        Reference<beans::XPropertySet>(
            column ? Reference<uno::XInterface>(range->getColumns()) : Reference<uno::XInterface>(range->getRows()),
            uno::UNO_QUERY_THROW)
            ->setPropertyValue("IsVisible", Any(false));
    };
    // On the yield sheet, column N hidden and every row shown; on the map
    // sheet, column J shown and rows 300 and 301 hidden.
    InOffice(Template(), true, deadline, [&](const Reference<container::XIndexAccess>& sheets) {
        for (int s : {1, 2}) {
            Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(s), uno::UNO_QUERY_THROW);
            // Two columns, M and N, on the yield sheet and the single column J on the map.
            const int first = s == 1 ? 12 : 9, last = s == 1 ? 13 : 9;
            Sequence<Sequence<OUString>> formulas(TemplateDataRows);
            for (int i = 0; i < TemplateDataRows; ++i) {
                const std::string a = "$'" + std::string(ReportSheetName) + "'.A" + std::to_string(FirstDataRow + i);
                // The component's number makes the text different in every row, so a result taken
                // over from a neighbouring row cannot pass unnoticed.
                const OUString formula = Ou("=IF(ISNUMBER(" + a + ");\"n\"&" + a + ";\"none\")");
                formulas.getArray()[i] = Sequence<OUString>(last - first + 1);
                for (sal_Int32 c = 0; c <= last - first; ++c)
                    formulas.getArray()[i].getArray()[c] = formula;
            }
            Reference<sheet::XCellRangeFormula>(sheet->getCellRangeByPosition(first, 1, last, TemplateDataRows),
                                                uno::UNO_QUERY_THROW)
                ->setFormulaArray(formulas);
        }
        Reference<table::XCellRange> yield(sheets->getByIndex(1), uno::UNO_QUERY_THROW),
            map(sheets->getByIndex(2), uno::UNO_QUERY_THROW);
        // Counted from 0, 13 is column N, and 299 and 300 are rows 300 and 301. They are hidden
        // after the formulas went in, so that every row starts out with its formula.
        hide(yield, true, 13);
        hide(map, false, 299);
        hide(map, false, 300);
    });
    Seed();
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied);
    const Cells cells = ReadBack(Expected());
    for (int row = 2; row <= TemplateDataRows + 1; ++row) {
        const std::string text = "'n" + std::to_string(row - 1);  // the seeded components are 1 ... 768
        EXPECT_EQ(cells.At(2, row, 13), text) << row;
        EXPECT_EQ(cells.At(2, row, 14), text) << row;
        EXPECT_EQ(cells.At(3, row, 10), text) << row;
    }
    InOffice(Expected(), false, deadline, [&](const Reference<container::XIndexAccess>& sheets) {
        Reference<table::XCellRange> yield(sheets->getByIndex(1), uno::UNO_QUERY_THROW),
            map(sheets->getByIndex(2), uno::UNO_QUERY_THROW);
        EXPECT_EQ(visible(yield, true, 12, 13), (std::vector<bool>{true, false}));
        EXPECT_EQ(visible(map, true, 9, 9), std::vector<bool>{true});
        // The rows on either side, 299 and 302, are read too: hiding must neither be lost nor
        // spread.
        EXPECT_EQ(visible(map, false, 298, 301), (std::vector<bool>{true, false, false, true}));
    });
}

TEST_F(ReportExportTest, TwoReportsInOneSecondWriteOneFile)
{
    Seed();
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied);
    // The tests' clock stands still, so the second report gets the same file name. The changed
    // reading tells which of the two the file holds.
    connections.Get(exe / MeasurementDb).Execute("update xxx set a=1234.5 where h=1");
    ASSERT_EQ(Report().outcome, ReportOutcome::Copied);
    EXPECT_EQ(ReadBack(Expected()).At(1, FirstDataRow, 3), "1234.5");
    EXPECT_EQ(FileText(Template()), FileText(Expected()));
    EXPECT_EQ(std::distance(fs::directory_iterator(Expected().parent_path()), fs::directory_iterator()), 1);
}

// A report without the readings would pass for one of this run.
TEST_F(ReportExportTest, UnreadableReadingsGiveNoReportAndLeaveTheTemplate)
{
    Seed();
    const std::string before = FileText(Template());
    // A second set of connections with another password leaves the fixture's own as they are; the
    // database file itself is intact.
    DatabaseConnections wrongKey("not the password");
    ReportContext c = Context(office);
    // The context is built anew with only the connections exchanged. The members are given by
    // position, so this list has to follow any change in their order.
    const ReportContext withWrongKey{c.ReportFolder, c.exeFolder, c.params,   c.DataPassword, wrongKey,
                                     c.office,       c.clock,     c.deadline, c.log};
    EXPECT_EQ(ExportDailyReport(withWrongKey).outcome, ReportOutcome::Failed);
    EXPECT_FALSE(fs::exists(Expected()));
    EXPECT_EQ(FileText(Template()), before);
    EXPECT_TRUE(log.Contains("report", "cannot be read")) << log.Entries().size();
    // The failure must not be followed by the message of a finished report.
    EXPECT_FALSE(log.Contains("report", "written "));
}

TEST_F(ReportExportTest, SheetProtectedWithAnotherPasswordGivesNoCopy)
{
    {
        auto book = office.Open(Template(), std::chrono::steady_clock::now() + deadline);
        book->UnprotectFirstSheet(Password);
        book->ProtectFirstSheet("another");
        book->Save();
        book->Close();
    }
    // Taken after the sheet got its other password, so the comparison covers just what the report
    // does.
    const std::string before = FileText(Template());
    EXPECT_EQ(Report().outcome, ReportOutcome::Failed);
    EXPECT_FALSE(fs::exists(Expected()));
    EXPECT_EQ(FileText(Template()), before);
    // The log must name both the step that failed and what came of it.
    EXPECT_TRUE(log.Contains("report", "unprotecting the first sheet"));
    EXPECT_TRUE(log.Contains("report", "no copy made"));
}

// Ends that need no office of this machine, each logged.
TEST_F(ReportExportTest, EndsWithoutAReportAreLogged)
{
    // The rig refers to the fixture's own folder and log, so what a case changes there is what the
    // next Report() works with. The template comes back as a new copy of the fixture's file.
    ReportRig rig{exe, reportFolder, log, [&] { fs::copy_file(FixtureTemplate(), Template()); },
                  [&] { return Report().outcome; }};
    ExpectEndsWithoutAReport(rig);
}

TEST_F(ReportExportTest, NoOfficeAtTheConfiguredPath)
{
    // Nothing exists at this path, so the report must fail with the path problem logged and the
    // template as it was.
    UnoSpreadsheets missing({folder / "no-such-office", SharedProfile()});
    const std::string before = FileText(Template());
    EXPECT_EQ(ExportDailyReport(Context(missing)).outcome, ReportOutcome::Failed);
    EXPECT_TRUE(log.Contains("report", "no office program at"));
    EXPECT_FALSE(fs::exists(Expected()));
    EXPECT_EQ(FileText(Template()), before);
}

TEST_F(ReportExportTest, AnOfficeThatNeverAnswersIsEndedAtTheDeadline)
{
    // The script writes its process id here, which lets the test look for the process after the
    // report has returned.
    const fs::path pidFile = folder / "office.pid";
    UnoSpreadsheets sleeping({SleepingOffice(folder.Path(), pidFile), folder / "profile"});
    // Context takes the fixture's deadline, so it has to be lowered before the call below.
    deadline = std::chrono::seconds(2);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExportDailyReport(Context(sleeping)).outcome, ReportOutcome::Failed);
    const auto took = std::chrono::steady_clock::now() - start;
    // Less than two seconds would mean the report failed for some other reason than the deadline.
    // The upper bound leaves six seconds for ending the office.
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_TRUE(log.Contains("report", "deadline"));
    EXPECT_FALSE(fs::exists(Expected()));
    EXPECT_FALSE(ProcessAlive(ReadPid(pidFile)));
}

// An office that ends before its pipe is there is seen to end, with how it
// ended; one that asks for the restart of a fresh profile is started once more.
TEST_F(ReportExportTest, AnOfficeThatEndsAtStartIsReportedAsItEnded)
{
    struct Case {
        const char* body;
        const char* logged;
    };
    // In a shell $$ is the script's own process id, so the second one dies by signal 9. The third
    // adds a line to a file beside itself at each start and ends with 81, the code that asks for a
    // restart.
    const Case cases[] = {
        {"exit 3", "the office ended at start (exit code 3)"},
        {"kill -9 $$", "the office ended at start (signal 9)"},
        {"echo x >> \"$0.runs\"; exit 81", "the office ended at start (exit code 81)"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const fs::path script = folder / ("ending-office-" + std::to_string(++n));
        // The stream must be closed before the script is run, as Linux refuses to execute a file
        // still open for writing; ending the statement does that.
        std::ofstream(script) << "#!/bin/sh\n" << c.body << "\n";
        fs::permissions(script, fs::perms::owner_all);
        UnoSpreadsheets ending({script, folder / "profile"});
        // Each case begins with an empty log, so a message can only come from its own office.
        log = MemoryLog();
        EXPECT_EQ(ExportDailyReport(Context(ending)).outcome, ReportOutcome::Failed);
        EXPECT_TRUE(log.Contains("report", c.logged)) << (log.Entries().empty() ? "" : log.Entries().back().message);
    }
    EXPECT_EQ(FileText(folder / "ending-office-3.runs"), "x\nx\n") << "started twice: once more after 81, no more";
}

TEST_F(ReportExportTest, TheOfficeEndsWhenTheProgramIsKilled)
{
    const fs::path pidFile = folder / "office.pid";
    const fs::path office_ = SleepingOffice(folder.Path(), pidFile);
    // The report runs in a separate program, because the process to be killed cannot be the one
    // that does the checking.
    const pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        execl(DRIFTSORT_KILL_HELPER, DRIFTSORT_KILL_HELPER, Template().c_str(), (exe / MeasurementDb).c_str(),
              office_.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit ends the child at once, without running the rest of
        // the test or the parent's exit handlers a second time.
        _exit(127);
    }
    // Waits at most 200 times 25 ms, five seconds, for the office to write its id; until then
    // ReadPid gives 0.
    for (int i = 0; i < 200 && ReadPid(pidFile) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const int officePid = ReadPid(pidFile);
    ASSERT_TRUE(ProcessAlive(officePid));
    // SIGKILL cannot be caught, so the helper has no chance to end the office itself.
    kill(helper, SIGKILL);
    // Collects the killed helper, so that it is certainly gone before the wait for the office
    // begins.
    waitpid(helper, nullptr, 0);
    bool gone = false;
    // The office may take a moment to end: up to 100 looks 20 ms apart, about two seconds.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = !ProcessAlive(officePid);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "the office outlived the program that started it";
    // A failed test must not leave the process behind on the machine.
    if (!gone) kill(officePid, SIGKILL);
}

}  // namespace
