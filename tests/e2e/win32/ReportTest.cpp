// Code "5" on the installed Windows program, with the stand-in automation
// server registered as Excel.Application in the test's prefix.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "DdeProgramTest.h"
#include "ReportCases.h"
#include "StandInExcel.h"
#include "common/PathText.h"
#include "store/DatabaseConnections.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Two batches of 16, the number of readings in one "ddd" poke. The report's file name ends in this
// count, so here it ends in _32.xls.
constexpr int Components = 32;
constexpr int Deleted = 10;

std::string Local(std::time_t t, const char* format)
{
    std::tm tm{};
    localtime_s(&tm, &t);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// The program starts once the test has put its template and settings in place.
class ReportTest : public DdeProgramTest {
protected:
    // Left empty because gtest calls it before the test body, which is too early here. Start calls
    // the base SetUp instead, so a test has to call Start before it uses dde.
    void SetUp() override {}
    // The ini entry and the template book are written first and the base SetUp runs last. An empty
    // deadline leaves installation.ini as it was.
    void Start(const std::string& deadline = "")
    {
        if (!deadline.empty())
            std::ofstream(inst.File("installation.ini"), std::ios::app | std::ios::binary)
                << "[report]\r\nDeadline=" << deadline << "\r\n";
        ASSERT_TRUE(WriteStandInBook(inst.File("DReport.xls"), StandInTemplate(inst.Password())));
        DdeProgramTest::SetUp();
    }
    bool Poke(const std::string& item, const std::string& value) { return dde.Poke(item, value, CF_TEXT, error); }
    // Polls until the program has dealt with the code and the item reads 0 again. A request that
    // fails counts as "not yet" and only costs another try.
    bool ShuaIsZero(std::chrono::milliseconds limit)
    {
        return WaitFor(
            [&] {
                auto text = dde.Request("shua", CF_TEXT, error);
                return text && *text == "0\r\n";
            },
            limit);
    }
    bool Logged(const std::string& text, std::chrono::milliseconds limit)
    {
        return WaitFor([&] { return inst.Log().find(text) != std::string::npos; }, limit);
    }
    fs::path ReportFolder() const { return inst.File("E") / PathFromUtf8("试验报告_ISO124P"); }
};

TEST_F(ReportTest, CodeFiveWritesTheDaysReportThroughExcel)
{
    StandInExcel excel(inst.Folder() / "excel");
    Start();
    ASSERT_TRUE(Poke("sss", std::to_string(Components) + ",11.2,25,-45,85"));
    for (const char* temperature : {"25", "45", "85"})
        for (int g = 1; g <= Components / 16; ++g) {
            std::string batch = std::string(temperature) + "," + std::to_string(g);
            // Component 1 (g = 1, k = 0) gets 100 + 16 + 0 = 116 at 25 and 123 at 45 and 85: a
            // drift of 7, within the limit of 11.2. Of the three temperatures only "25" starts
            // with a 2.
            for (int k = 0; k < 16; ++k)
                batch += "," + std::to_string(100 + 16 * g + k + (temperature[0] == '2' ? 0 : 7));
            ASSERT_TRUE(Poke("ddd", batch));
            ASSERT_TRUE(Poke("shua", "1"));
            ASSERT_TRUE(ShuaIsZero(5s)) << inst.Log();
        }
    std::vector<ResultRow> rows;
    {
        // The inner block ends the test's own connections before the report is asked for; rows
        // keeps the query's answer as the expected content.
        DatabaseConnections connections(inst.Password());
        Database& db = connections.Get(inst.File("DData.mdb"));
        db.Execute("delete from xxx where h=" + std::to_string(Deleted));
        rows = ResultRows(db, 11.2);
    }
    // One short of 768: the file holds more components than the 32 sent above, and number 10 has
    // been deleted.
    ASSERT_EQ(rows.size(), 767u);

    // The file name holds the second at which the report was made, which the test cannot know.
    // These two times bracket it, and the loop below tries each second from the first to the last.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(Poke("shua", "5"));
    ASSERT_TRUE(Logged("[report] written", 30s)) << inst.Log() << excel.Calls();
    const std::time_t after = std::time(nullptr);
    EXPECT_FALSE(excel.Running()) << "Excel outlived the report";

    fs::path file;
    for (std::time_t t = before; t <= after && file.empty(); ++t) {
        const fs::path candidate = ReportFolder() / PathFromUtf8(Local(t, "%Y年%m月%d日")) /
                                   PathFromUtf8(Local(t, "%H时%M分%S秒_") + std::to_string(Components) + ".xls");
        if (fs::exists(candidate)) file = candidate;
    }
    ASSERT_FALSE(file.empty()) << "no report between " << before << " and " << after << "\n" << inst.Log();
    // The filled cells are expected in DReport.xls itself as well as in the dated copy.
    EXPECT_EQ(ReadStandInCells(file).values, ReadStandInCells(inst.File("DReport.xls")).values);
    ExpectFirstSheet(ReadStandInCells(file), WorkingParameters{25, -45, 85, Components, 11.2}, rows);
    StandInBook copy;
    ASSERT_TRUE(ReadStandInBook(file, copy, error)) << error;
    EXPECT_EQ(copy.password, std::optional<std::string>(inst.Password()));
    EXPECT_EQ(copy.format, 56);
    EXPECT_NE(excel.Calls().find("Application.Quit"), std::string::npos) << excel.Calls();
    EXPECT_EQ(inst.Log().find(inst.Password()), std::string::npos) << inst.Log();
    EXPECT_TRUE(program.Running());
}

// Excel hangs in Open until the test ends it: meanwhile the channel answers,
// and a code poked during the report is taken once it has ended.
TEST_F(ReportTest, TheChannelIsServedWhileExcelWorks)
{
    StandInExcel excel(inst.Folder() / "excel", "hang Open");
    // Longer than the waits before the kill, so that it is the test and not the deadline that ends
    // Excel.
    Start("60");
    ASSERT_TRUE(Poke("shua", "5"));
    // From this call on Excel hangs, so the pokes and the request below fall within the report.
    ASSERT_TRUE(WaitFor([&] { return excel.Calls().find("Workbooks.Open") != std::string::npos; }, 20s))
        << inst.Log() << excel.Calls();
    EXPECT_TRUE(Poke("sss", "500,8,25,-40,85")) << error;
    const auto answer = dde.Request("sss", CF_TEXT, error);
    ASSERT_TRUE(answer) << error;
    EXPECT_EQ(*answer, "500,8,25,-40,85\r\n");
    ASSERT_TRUE(Poke("shua", "4"));
    EXPECT_TRUE(excel.Running());
    EXPECT_EQ(inst.Log().find("no copy made"), std::string::npos) << "the report ended early:\n" << inst.Log();

    HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, excel.Pid());
    ASSERT_TRUE(p);
    TerminateProcess(p, 1);
    WaitForSingleObject(p, 5000);
    CloseHandle(p);
    EXPECT_TRUE(Logged("no copy made", 30s)) << inst.Log();
    EXPECT_TRUE(ShuaIsZero(5s));
    EXPECT_TRUE(program.Running());
}

TEST_F(ReportTest, AHangingExcelIsEndedAtTheDeadline)
{
    StandInExcel excel(inst.Folder() / "excel", "hang Save");
    Start("3");
    ASSERT_TRUE(Poke("shua", "5"));
    EXPECT_TRUE(Logged("did not finish by the deadline", 20s)) << inst.Log();
    EXPECT_TRUE(Logged("no copy made", 5s)) << inst.Log();
    EXPECT_TRUE(excel.WaitUntilGone(5000)) << "the hanging Excel outlived the deadline";
    // With the error code a missing report folder gives an empty loop instead of an exception, so
    // having no folder passes too. A day's folder may exist, but it must hold nothing.
    std::error_code ec;
    for (const auto& day : fs::directory_iterator(ReportFolder(), ec))
        EXPECT_TRUE(fs::is_empty(day.path())) << day.path();
    EXPECT_TRUE(program.Running());
}

}  // namespace
