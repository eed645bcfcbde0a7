// The Windows program installed in a folder whose name is in Chinese
// characters, as a station's folder may be.
#include <gtest/gtest.h>

#include "WinProgram.h"
#include "common/PathText.h"

using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Takes one set of readings from the DDE pokes into the database, has code 2 keep the run, and
// ends the program with code 8. After codes 1, 2 and 4 the test waits until shua reads "0" again,
// so that the next poke does not replace a code still waiting there.
TEST(InstallFolderTest, InAFolderWithChineseCharactersTheProgramStoresKeepsTheRunAndEnds)
{
    Installation inst(InstalledProgramFolder(), driftsort::PathFromUtf8("测试站") / "DriftSort");
    WinProgram program(inst);
    ASSERT_TRUE(program.Start()) << inst.Log();
    ASSERT_EQ(program.Dde({"poke", "sss", "32,11.2,25,-45,85"}).exitCode, 0);
    ASSERT_EQ(program.Dde({"poke", "ddd", "25,1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16.25"}).exitCode, 0);
    ASSERT_EQ(program.Dde({"poke", "shua", "1"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s)) << inst.Log();
    const auto rows = Results(inst, {"--limit", "11.2"});
    ASSERT_EQ(rows.size(), 768u) << inst.Log();
    // The second field of ddd, here 1, places the sixteen readings in rows 1 to 16, so the last
    // one, 16.25, is in row 16; with 2 they would start at row 17.
    EXPECT_EQ(rows.at(16)[1], "16.25");

    // Code 2 keeps the run in runs/ and says where, by the folder's own name.
    ASSERT_EQ(program.Dde({"poke", "shua", "2"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    ASSERT_EQ(program.Dde({"poke", "shua", "4"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 5s));
    const std::string kept = "the replaced readings are kept in " + driftsort::Utf8FromPath(inst.File("runs")) + "\\";
    EXPECT_NE(inst.Log().find(kept), std::string::npos) << kept << "\n" << inst.Log();

    ASSERT_EQ(program.Dde({"poke", "shua", "8"}).exitCode, 0);
    ASSERT_TRUE(program.WaitForExit(10s)) << "the program did not end on code 8\n" << inst.Log();
    EXPECT_EQ(program.ExitCode(), 0u);
    // "error [command" has no closing bracket, so it also matches longer unit names that begin
    // with command.
    for (const char* unit : {"error [command", "error [reset database]", "error [database]"})
        EXPECT_EQ(inst.Log().find(unit), std::string::npos) << inst.Log();
}
