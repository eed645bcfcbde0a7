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

#include "../integration/StoreTestSupport.h"
#include "../report/ReportSupport.h"
#include "Installation.h"
#include "reports/Workbook.h"
#include "reports/uno/UnoSpreadsheets.h"
#include "store/DatabaseConnections.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int Deleted = 10;  // a row the grid's navigator took away before the report
// Board 1 and part of board 2: each batch waits for a poll, and a whole run takes a minute.
constexpr int Components = 144;
constexpr double Limit = 11.2;
const char* const Pass = "合格";
const char* const Fail = "不合格";

// Fields of one CSV line, with quoted fields as the office writes them.
std::vector<std::string> CsvFields(const std::string& line)
{
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else if (c != '\r') {
            out.back() += c;
        }
    }
    return out;
}

using Sheet = std::vector<std::vector<std::string>>;  // [row - 1][column - 1]

std::string At(const Sheet& s, int row, int column)
{
    if (row < 1 || row > int(s.size()) || column < 1 || column > int(s[row - 1].size())) return {};
    return s[row - 1][column - 1];
}

struct Result {
    double a, b, c;
    std::string jy;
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
        rows[std::stoi(f[0])] = {number(f[1]), number(f[2]), number(f[3]), f[6]};
    }
    return rows;
}

// A drift at an exact half of the last decimal whose rounding up or down
// falls on either side of the limit: there the database and the office may
// judge apart.
bool Undecided(const Result& r)
{
    auto undecided = [](double d) {
        const double tenths = std::fabs(d) * 10;
        const bool half = std::fabs(tenths - std::floor(tenths) - 0.5) < 1e-6;
        return half && std::floor(tenths) / 10 <= Limit + 1e-9 && std::ceil(tenths) / 10 > Limit + 1e-9;
    };
    return undecided(r.b - r.a) || undecided(r.c - r.a);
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

// Every sheet of the file as the office computes it on loading, one CSV file per sheet.
std::vector<Sheet> Recalculated(const fs::path& file, const fs::path& profile, const fs::path& outFolder)
{
    QProcess office;
    office.start("/usr/lib/libreoffice/program/soffice",
                 {"-env:UserInstallation=" + QString::fromStdString("file://" + profile.string()), "--headless",
                  "--norestore", "--convert-to",
                  // UTF-8, values as shown, every sheet to a file of its own (name-Sheet.csv).
                  "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1", "--outdir",
                  QString::fromStdString(outFolder.string()), QString::fromStdString(file.string())});
    if (!office.waitForFinished(60000)) {
        office.kill();
        office.waitForFinished(5000);
        ADD_FAILURE() << "the office did not convert " << file;
        return {};
    }
    std::vector<Sheet> sheets;
    for (const char* name : {"试验报告", "合格率", "板位图"}) {
        const fs::path csv = outFolder / (file.stem().string() + "-" + name + ".csv");
        EXPECT_TRUE(fs::exists(csv)) << csv;
        std::ifstream in(csv);
        Sheet sheet;
        std::string line;
        while (std::getline(in, line))
            sheet.push_back(CsvFields(line));
        sheets.push_back(std::move(sheet));
    }
    return sheets;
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
    EXPECT_TRUE(SameBytes(ReadBytes(inst.File("DReport.xls")), ReadBytes(file)));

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
    std::map<int, std::string> verdict;  // the template's, where it may judge apart from the database
    int undecided = 0;
    row = 3;
    for (const auto& [h, r] : results) {
        SCOPED_TRACE("h=" + std::to_string(h));
        const std::string recalculated = At(sheets[0], row, 8);
        EXPECT_EQ(stored.At(1, row, 8), recalculated.empty() ? "" : "'" + recalculated)
            << "stored and recalculated verdicts differ";
        if (r.jy.empty()) {
            EXPECT_EQ(recalculated, "");
        } else if (Undecided(r)) {
            ++undecided;
            EXPECT_TRUE(recalculated == Pass || recalculated == Fail) << recalculated;
            verdict[h] = recalculated;
        } else {
            EXPECT_EQ(recalculated, r.jy);
            verdict[h] = r.jy;
        }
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
    std::cout << "[ report   ] " << undecided << " rows where rounding a half decides the verdict\n";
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
