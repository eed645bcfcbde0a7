// Codes "6" and "7" on the installed program after a whole simulated run:
// the printed labels, read back from the private CUPS server's PDF queue,
// against the readings that were sent and the program's own results.
#include <gtest/gtest.h>
#include <QDBusMessage>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../print/CupsOutput.h"
#include "BusProgram.h"
#include "ResultsCsv.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr double Limit = 11.2;  // what driftsort-hostsim sends by default

std::string Label(int h, const char* suffix)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d-%03d%s", (h - 1) / 128 + 1, (h - 1) % 128 + 1, suffix);
    return text;
}

// h -> jy, from the installed driftsort-results.
std::map<int, std::string> Verdicts(const Installation& inst)
{
    QProcess p;
    p.start(QString::fromStdString((inst.Folder() / "driftsort-results").string()),
            {"--limit", QString::number(Limit), QString::fromStdString(inst.Folder().string())});
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    std::map<int, std::string> jy;
    for (const auto& [h, f] : ResultRows(p.readAllStandardOutput().toStdString()))
        jy[h] = f[6];
    return jy;
}

fs::path FindCopy(const fs::path& reportFolder, const std::string& ending)
{
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(reportFolder, ec)) {
        const auto name = e.path().filename().string();
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            return e.path();
    }
    return {};
}

std::vector<std::string> AllLines(const std::vector<PrintedJob>& jobs)
{
    std::vector<std::string> out;
    for (const auto& job : jobs)
        for (const auto& line : job.lines)
            out.push_back(line.text);
    return out;
}

}  // namespace

TEST(PrintTest, TheListsAreTheFailingAndPassingComponentsOfTheRun)
{
    CupsOutput cups;
    PrivateBus bus;
    Installation inst;
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    const auto readingsFile = inst.Folder() / "sent.csv";
    const auto failed =
        PlayHostRun(inst, bus, {"--seed", "7", "--quiet", "--readings", QString::fromStdString(readingsFile.string())});
    ASSERT_FALSE(failed) << *failed;

    // The lists judge the unrounded drifts; the results round them to one
    // decimal first, so the two may differ only where rounding crosses the limit.
    // The poll answers "0" before it stores the last batch: wait until every
    // component has its verdict.
    std::map<int, std::string> jy;
    ASSERT_TRUE(WaitFor(
        [&] {
            jy = Verdicts(inst);
            return std::count_if(jy.begin(), jy.end(), [](const auto& r) { return !r.second.empty(); }) == 768;
        },
        20s));
    std::vector<std::string> failing, passing;
    std::ifstream sent(readingsFile);
    std::string line;
    std::getline(sent, line);
    while (std::getline(sent, line)) {
        const auto f = SplitCsvLine(line);
        const int h = std::stoi(f[0]);
        const double a = std::stod(f[1]), b = std::stod(f[2]), c = std::stod(f[3]);
        auto inside = [](double v) { return v > -8000 && v < 8000; };
        const bool plausible = inside(a) && inside(b) && inside(c);
        const bool pass = plausible && std::abs(b - a) <= Limit && std::abs(c - a) <= Limit;
        (pass ? passing : failing).push_back(Label(h, pass ? " Pass" : " Fail"));
        if ((jy.at(h) == "合格") != pass) {
            SCOPED_TRACE(line);
            auto rounded = [](double d) { return std::abs(std::round(d * 10) / 10); };
            EXPECT_TRUE(plausible && !pass && rounded(b - a) <= Limit && rounded(c - a) <= Limit)
                << "the list and the results disagree away from the rounding boundary";
        }
    }
    ASSERT_FALSE(failing.empty());
    ASSERT_FALSE(passing.empty());

    for (const auto& [code, expected, ending] :
         {std::tuple{"6", failing, std::string("_Fail.pdf")}, std::tuple{"7", passing, std::string("_Pass.pdf")}}) {
        SCOPED_TRACE(code);
        ASSERT_EQ(program.Poke("shua", code).type(), QDBusMessage::ReplyMessage);
        ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
        // The channel answers while the list prints: its end is in the log.
        const std::string list = code == std::string("6") ? "fail list: " : "pass list: ";
        auto printed = [&] {
            std::istringstream log(inst.Log());
            for (std::string entry; std::getline(log, entry);)
                if (entry.find(list) != std::string::npos && entry.find(" sent") != std::string::npos) return true;
            return false;
        };
        ASSERT_TRUE(WaitFor(printed, 60s)) << inst.Log();
        const auto jobs = cups.NewJobs();
        EXPECT_EQ(jobs.size(), (expected.size() + 41) / 42);
        // Each job is followed until the server has printed it.
        auto followed = [&] {
            std::size_t n = 0;
            std::istringstream log(inst.Log());
            for (std::string entry; std::getline(log, entry);)
                n += entry.find(list.substr(0, list.size() - 2) + ", page ") != std::string::npos &&
                     entry.find(": printed (job PDF-") != std::string::npos;
            return n == jobs.size();
        };
        EXPECT_TRUE(WaitFor(followed, 30s)) << inst.Log();
        EXPECT_EQ(AllLines(jobs), expected);
        const auto copy = FindCopy(inst.DriveE() / "试验报告_ISO124P", ending);
        ASSERT_FALSE(copy.empty()) << "no copy in the day folder";
        EXPECT_EQ(Texts(ReadLines(copy)), expected);
    }
    EXPECT_TRUE(program.Running());
}
