// A whole test run from the host simulator over DDE, and database files
// that the Windows and the Linux builds hand each other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ResultsCsv.h"
#include "WinProgram.h"
#include "common/PathText.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Where ./x hands database files between this build and the Linux one.
fs::path Exchange()
{
    const char* env = std::getenv("DRIFTSORT_EXCHANGE");
    if (!env || !*env) return {};
    return driftsort::PathFromUtf8(std::string("Z:") + env);
}

}  // namespace

TEST(RunTest, AWholeRunFromTheHostSimulatorIsStoredAndJudged)
{
    Installation inst;
    WinProgram program(inst);
    ASSERT_TRUE(program.Start()) << inst.Log();
    const fs::path sent = inst.File("sent.csv");
    const auto sim = RunTool(inst.File("driftsort-hostsim.exe"),
                             {"--seed", "7", "--quiet", "--readings", driftsort::Utf8FromPath(sent)}, 240s);
    ASSERT_EQ(sim.exitCode, 0) << inst.Log();

    std::ifstream in(sent);
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line, "h,a,b,c");
    const auto rows = Results(inst, {"--limit", "11.2"});
    int count = 0, failing = 0, implausible = 0;
    while (std::getline(in, line)) {
        const auto f = SplitCsvLine(line);
        const int h = std::stoi(f[0]);
        SCOPED_TRACE(line);
        ASSERT_TRUE(rows.count(h));
        const auto& r = rows.at(h);
        const double a = std::stod(f[1]), b = std::stod(f[2]), c = std::stod(f[3]);
        EXPECT_DOUBLE_EQ(std::stod(r[1]), a);
        EXPECT_DOUBLE_EQ(std::stod(r[2]), b);
        EXPECT_DOUBLE_EQ(std::stod(r[3]), c);
        // The rule, computed here on its own: one-decimal drifts within the
        // limit and every reading strictly inside +-8000 mV.
        const double cz1 = std::round((b - a) * 10) / 10, cz2 = std::round((c - a) * 10) / 10;
        const bool plausible = std::fabs(a) < 8000 && std::fabs(b) < 8000 && std::fabs(c) < 8000;
        const bool pass = std::fabs(cz1) <= 11.2 + 1e-9 && std::fabs(cz2) <= 11.2 + 1e-9 && plausible;
        // Exact halves may round either way; those are left out of the verdict check.
        const bool half = std::fabs(std::fabs(b - a) * 10 - std::floor(std::fabs(b - a) * 10) - 0.5) < 1e-6 ||
                          std::fabs(std::fabs(c - a) * 10 - std::floor(std::fabs(c - a) * 10) - 0.5) < 1e-6;
        if (!half) {
            EXPECT_EQ(r[6], pass ? "合格" : "不合格");
        }
        failing += !pass;
        implausible += !plausible;
        ++count;
    }
    EXPECT_EQ(count, 768);
    EXPECT_EQ(rows.size(), 768u);
    EXPECT_GT(failing, 0);
    EXPECT_GT(implausible, 0);
    EXPECT_TRUE(program.Running());
}

TEST(RunTest, DatabaseFilesPassBetweenTheWindowsAndTheLinuxBuild)
{
    const fs::path exchange = Exchange();
    if (exchange.empty() || !fs::exists(exchange / "linux-made" / "DData.mdb"))
        GTEST_SKIP() << "DRIFTSORT_EXCHANGE holds no database of the Linux build (./x test-windows makes one)";

    // Made by the Linux build's tool, then opened and written by the Windows program.
    Installation inst;
    for (const char* name : {"DData.mdb", "DDatak.mdb"})
        fs::copy_file(exchange / "linux-made" / name, inst.File(name), fs::copy_options::overwrite_existing);
    {
        WinProgram program(inst);
        ASSERT_TRUE(program.Start()) << inst.Log();
        ASSERT_EQ(program.Dde({"poke", "sss", "32,11.2,25,-45,85"}).exitCode, 0);
        ASSERT_EQ(program.Dde({"poke", "ddd", "25,2,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16.25"}).exitCode, 0);
        ASSERT_EQ(program.Dde({"poke", "shua", "1"}).exitCode, 0);
        ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
        ASSERT_EQ(program.Dde({"poke", "shua", "8"}).exitCode, 0);
        ASSERT_TRUE(program.WaitForExit(10s));
    }
    const auto rows = Results(inst, {"--limit", "11.2"});
    ASSERT_EQ(rows.size(), 32u) << inst.Log();
    EXPECT_EQ(rows.at(17)[1], "1");
    EXPECT_EQ(rows.at(32)[1], "16.25");

    // Handed back: ./x reads this file with the Linux build and compares what it reads with this.
    const fs::path back = exchange / "windows-made";
    fs::remove_all(back);
    fs::create_directories(back);
    for (const char* name : {"DData.mdb", "installation.ini"})
        fs::copy_file(inst.File(name), back / name);
    const auto printed =
        RunTool(inst.File("driftsort-results.exe"), {"--limit", "11.2", driftsort::Utf8FromPath(inst.Folder())});
    ASSERT_EQ(printed.exitCode, 0);
    std::ofstream(back / "results.csv", std::ios::binary) << printed.out;
}
