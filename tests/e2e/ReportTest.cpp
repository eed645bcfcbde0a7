// Code "5" on the installed program after a whole simulated run: the report
// file read back as stored and after the office recalculated it, against the
// database and the program's own results.
#include <gtest/gtest.h>
#include <QDBusMessage>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../report/ReportSupport.h"
#include "BusProgram.h"
#include "DataPassword.h"
#include "FileText.h"
#include "reports/Workbook.h"
#include "reports/uno/UnoSpreadsheets.h"
#include "store/DatabaseConnections.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int Deleted = 10;  // a row the grid's navigator took away before the report
// A whole run, six boards: each batch waits for a poll, so it takes more than a minute.
constexpr int Components = 768;
constexpr double Limit = 11.2;
const char* const Pass = "合格";

struct Result {
    double a, b, c;
    std::string cz1, cz2, jy;
};

// h -> readings and verdict, from the installed driftsort-results.
std::map<int, Result> Results(const Installation& inst)
{
    QProcess p;
    p.start(QString::fromStdString((inst.Folder() / "driftsort-results").string()),
            {"--limit", QString::number(Limit), QString::fromStdString(inst.Folder().string())});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::map<int, Result> rows;
    std::stringstream out(p.readAllStandardOutput().toStdString());
    std::string line;
    std::getline(out, line);
    while (std::getline(out, line)) {
        auto f = CsvFields(line);
        f.resize(7);
        auto number = [](const std::string& t) { return t.empty() ? std::nan("") : std::stod(t); };
        rows[std::stoi(f[0])] = {number(f[1]), number(f[2]), number(f[3]), f[4], f[5], f[6]};
    }
    return rows;
}

std::string Label(int h)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d-%03d", (h - 1) / 128 + 1, (h - 1) % 128 + 1);
    return text;
}

std::string DayFolder(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d年%02d月%02d日", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

std::string FileName(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%02d时%02d分%02d秒_%d.xls", tm.tm_hour, tm.tm_min, tm.tm_sec, Components);
    return text;
}

}  // namespace

TEST(ReportTest, CodeFiveWritesTheDaysReportOfTheRun)
{
    PrivateBus bus;
    Installation inst;
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    const auto failed = PlayHostRun(inst, bus, {"--seed", "7", "--quiet", "--components", QString::number(Components)});
    ASSERT_FALSE(failed) << *failed;
    // The host hears "0" before the last batch is stored: wait for every verdict.
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto r = Results(inst);
            return std::count_if(r.begin(), r.end(), [](const auto& x) { return !x.second.jy.empty(); }) == Components;
        },
        20s));
    {
        DatabaseConnections connections(Password);
        connections.Get(inst.File("DData.mdb")).Execute("delete from xxx where h=" + std::to_string(Deleted));
    }
    const auto results = Results(inst);
    ASSERT_EQ(results.size(), 767u);

    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(program.Poke("shua", "5").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    // The channel answers while the report runs: its end is in the log.
    ASSERT_TRUE(WaitFor([&] { return inst.Log().find("[report] written") != std::string::npos; }, 60s)) << inst.Log();
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(program.Running());
    EXPECT_TRUE(WaitFor([&] { return ProcessesNaming(inst.Folder() / "office-profile").empty(); }, 3s))
        << "the office outlived the report";

    // The right path: the day folder and the time of the report.
    const fs::path reports = inst.DriveE() / "试验报告_ISO124P";
    fs::path file;
    for (std::time_t t = before; t <= after && file.empty(); ++t)
        if (fs::exists(reports / DayFolder(t) / FileName(t))) file = reports / DayFolder(t) / FileName(t);
    ASSERT_FALSE(file.empty()) << "no report between " << before << " and " << after << "; log:\n" << inst.Log();
    EXPECT_TRUE(SameBytes(FileText(inst.File("DReport.xls")), FileText(file)));

    // As stored: the headers, and each row of the database in h order, h in A.
    const Cells stored = ReadBack(file);
    const std::map<int, std::string> headers{{3, "25℃测量值(mv)"},    {4, "-45℃测量值(mv)"},   {5, "85℃测量值(mv)"},
                                             {6, "低温差值(11.2mv)"}, {7, "高温差值(11.2mv)"}, {9, "11.2"}};
    for (const auto& [column, text] : headers)
        EXPECT_EQ(stored.At(1, 2, column), "'" + text) << "column " << column;
    int row = 3;
    for (const auto& [h, r] : results) {
        SCOPED_TRACE("h=" + std::to_string(h));
        EXPECT_EQ(stored.At(1, row, 1), std::to_string(h));
        EXPECT_EQ(stored.At(1, row, 2), "'" + Label(h));
        auto same = [](const std::string& cell, double reading) {
            return std::isnan(reading) ? cell.empty() : !cell.empty() && std::stod(cell) == reading;
        };
        EXPECT_TRUE(same(stored.At(1, row, 3), r.a)) << stored.At(1, row, 3);
        EXPECT_TRUE(same(stored.At(1, row, 4), r.b)) << stored.At(1, row, 4);
        EXPECT_TRUE(same(stored.At(1, row, 5), r.c)) << stored.At(1, row, 5);
        ++row;
    }
    EXPECT_EQ(stored.At(1, Deleted + 2, 1), std::to_string(Deleted + 1));
    EXPECT_EQ(stored.At(1, row, 1), "");  // the template's last row is empty now
    EXPECT_EQ(stored.At(1, row, 3), "");

    // Protected with the data password and no other; the check works on a copy.
    const fs::path copy = inst.Folder() / "check.xls";
    fs::copy_file(file, copy);
    {
        UnoSpreadsheets office({"/usr/lib/libreoffice/program/soffice.bin", inst.Folder() / "office-profile"});
        auto book = office.Open(copy, std::chrono::steady_clock::now() + 60s);
        EXPECT_TRUE(book->FirstSheetProtected());
        EXPECT_THROW(book->UnprotectFirstSheet("not the password"), SpreadsheetError);
        EXPECT_TRUE(book->FirstSheetProtected());
        book->UnprotectFirstSheet(Password);
        EXPECT_FALSE(book->FirstSheetProtected());
        book->Close();
    }

    // Recalculated by the office: the verdicts, the yield and the board map.
    const fs::path csvFolder = inst.Folder() / "csv";
    const auto sheets = Recalculated(file, inst.Folder() / "office-profile", csvFolder);
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_TRUE(ProcessesNaming(inst.Folder() / "office-profile").empty());
    // Every drift and verdict of the recalculated report is the program's own.
    std::map<int, std::string> verdict;
    int compared = 0, differing = 0;
    row = 3;
    for (const auto& [h, r] : results) {
        SCOPED_TRACE("h=" + std::to_string(h));
        const std::string expected[] = {r.cz1, r.cz2, r.jy};
        for (int j = 0; j < 3; ++j) {
            const std::string recalculated = At(sheets[0], row, 6 + j);
            EXPECT_EQ(stored.At(1, row, 6 + j), recalculated.empty() ? "" : "'" + recalculated)
                << "stored and recalculated cells differ in column " << 6 + j;
            ++compared;
            if (recalculated != expected[j]) {
                ++differing;
                ADD_FAILURE() << "column " << 6 + j << ": the report gives \"" << recalculated << "\", the grid \""
                              << expected[j] << "\"";
            }
        }
        if (!r.jy.empty()) verdict[h] = r.jy;
        ++row;
    }
    EXPECT_EQ(verdict.size(), std::size_t(Components - 1));
    int measured[7] = {}, passed[7] = {};
    for (const auto& [h, v] : verdict) {
        ++measured[(h - 1) / 128 + 1];
        passed[(h - 1) / 128 + 1] += v == Pass;
    }
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE("board " + std::to_string(k));
        EXPECT_EQ(At(sheets[1], k + 1, 2), std::to_string(measured[k]));
        EXPECT_EQ(At(sheets[1], k + 1, 3), std::to_string(passed[k]));
        EXPECT_EQ(At(sheets[1], k + 1, 4), std::to_string(measured[k] - passed[k]));
        const std::string rate = At(sheets[1], k + 1, 5);
        if (measured[k] == 0) {
            EXPECT_EQ(rate, "");
        } else {
            ASSERT_TRUE(!rate.empty() && rate.back() == '%') << rate;
            EXPECT_NEAR(std::stod(rate) / 100, double(passed[k]) / measured[k], 0.00005);
        }
    }
    EXPECT_EQ(At(sheets[1], 8, 2), std::to_string(Components - 1));
    for (int p = 1; p <= 128; ++p)
        for (int k = 1; k <= 6; ++k) {
            const int h = (k - 1) * 128 + p;
            EXPECT_EQ(At(sheets[2], p + 1, k + 1), verdict.count(h) ? verdict[h] : "") << "component " << h;
        }
    std::cout << "[ report   ] " << compared << " drift and verdict cells compared with the grid, " << differing
              << " differ\n";
}

// The office stands in by a program that never answers; the test ends it
// once it has seen the channel work, so the report cannot end before.
TEST(ReportTest, TheChannelIsServedWhileTheOfficeWorks)
{
    PrivateBus bus;
    Installation inst;
    const fs::path pidFile = inst.Folder() / "office.pid";
    const fs::path office = SleepingOffice(inst.Folder(), pidFile);
    std::ofstream(inst.File("installation.ini"), std::ios::app)
        << "[report]\nOffice=" << office.string() << "\nDeadline=60\n";
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());

    ASSERT_EQ(program.Poke("shua", "5").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitFor([&] { return ProcessAlive(ReadPid(pidFile)); }, 20s)) << inst.Log();
    const int officePid = ReadPid(pidFile);

    // Pokes and requests are answered while the report waits for its office,
    // and a code poked meanwhile waits for the report to end.
    EXPECT_EQ(program.Poke("sss", "500,8,25,-40,85").type(), QDBusMessage::ReplyMessage);
    const QDBusMessage answer = program.Request("sss");
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
    EXPECT_EQ(answer.arguments().value(0).toString(), "500,8,25,-40,85\r\n");
    EXPECT_EQ(program.Poke("shua", "4").type(), QDBusMessage::ReplyMessage);
    Pump(1500ms);  // three poll intervals
    EXPECT_EQ(program.Item("shua"), "4") << "a tick ran inside the report's tick";
    EXPECT_TRUE(ProcessAlive(officePid));
    EXPECT_EQ(inst.Log().find("no copy made"), std::string::npos) << "the report ended early:\n" << inst.Log();

    kill(officePid, SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return inst.Log().find("no copy made") != std::string::npos; }, 30s)) << inst.Log();
    // The same tick then takes the code poked during the report.
    EXPECT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    EXPECT_TRUE(program.Running());
}
