// Database files that the Windows and the Linux builds hand each other.
#include <gtest/gtest.h>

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

TEST(ExchangeTest, DatabaseFilesPassBetweenTheWindowsAndTheLinuxBuild)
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
