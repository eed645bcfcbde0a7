// The command codes in shua, polled every 500 ms by the installed program.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EndToEnd.h"
#include "FileText.h"
#include "Readings.h"
#include "common/PathText.h"

using namespace driftsort;
using namespace driftsort::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using CommandTest = ProgramTest;
using StartUpTest = EndToEnd;

// Poked into sss ahead of each batch. The batch marked 45 fills the second reading column although
// the parameter here is -45.
constexpr const char* Parameters = "768,11.2,25,-45,85";

std::vector<std::string> Empty(int h) { return {std::to_string(h), "", "", "", "", "", ""}; }

}  // namespace

TEST_F(CommandTest, Code1StoresABatchInTheColumnOfItsTemperature)
{
    ASSERT_TRUE(Batch(*program, Parameters, BatchText("25", 2, 100))) << inst.Log();
    ASSERT_TRUE(Batch(*program, Parameters, BatchText("45", 2, 105))) << inst.Log();
    const auto rows = Results({"--limit", "11.2"});
    ASSERT_EQ(rows.size(), 768u);
    // Batch 2 holds components 17 to 32.
    EXPECT_EQ(rows.at(16), Empty(16));
    EXPECT_EQ(rows.at(17), (std::vector<std::string>{"17", "100", "105", "", "5.0", "", ""}));
    // Readings rise by one per component: 32 comes fifteen after 17, so 100 + 15 = 115 and 105 +
    // 15 = 120, with a difference of 5.0. No batch at 85 was sent, so that column and the fields
    // that need it stay empty.
    EXPECT_EQ(rows.at(32), (std::vector<std::string>{"32", "115", "120", "", "5.0", "", ""}));
    // The batch list stays in place after it was stored.
    EXPECT_EQ(program->Item("ddd"), BatchText("45", 2, 105));
}

TEST_F(CommandTest, Codes3And4ShowAndHideTheResultsWindow)
{
    EXPECT_FALSE(program->WindowVisible("TForm1"));
    EXPECT_EQ(program->WindowText("TForm1"), "试验报告");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Command(*program, "3"));
        // Command returns once shua is back at "0", which says nothing of the window, so its state
        // is awaited separately. The second round shows that hiding does not keep it from being
        // shown again.
        EXPECT_TRUE(WaitFor([&] { return program->WindowVisible("TForm1"); }, 3s));
        ASSERT_TRUE(Command(*program, "4"));
        EXPECT_TRUE(WaitFor([&] { return !program->WindowVisible("TForm1"); }, 3s));
    }
    // The application window never shows.
    EXPECT_FALSE(program->WindowVisible("TApplication"));
}

TEST_F(CommandTest, Code2ReplacesTheDatabaseWithTheBlankOneAndAMissingBlankKeepsTheData)
{
    ASSERT_TRUE(Batch(*program, Parameters, BatchText("25", 1, 100)));
    ASSERT_EQ(Results().at(1).at(1), "100");

    ASSERT_TRUE(Command(*program, "2"));
    // The poll takes the next code only once the reset is over.
    ASSERT_TRUE(Command(*program, "4"));
    // Compared before the next batch is stored, since storing writes to the working file and would
    // make the two differ.
    EXPECT_EQ(FileText(inst.File("DData.mdb")), FileText(inst.File("DDatak.mdb")));
    const auto rows = Results();
    ASSERT_EQ(rows.size(), 768u);
    for (const auto& [h, r] : rows)
        ASSERT_EQ(r, Empty(h));
    EXPECT_FALSE(Logged("error [reset database]")) << inst.Log();
    EXPECT_FALSE(Logged("error [command")) << inst.Log();
    // The program stores into the new file.
    ASSERT_TRUE(Batch(*program, Parameters, BatchText("45", 2, 200)));
    EXPECT_EQ(Results().at(17).at(2), "200");

    // Without the blank file the readings stay and later batches are stored.
    fs::remove(inst.File("DDatak.mdb"));
    ASSERT_TRUE(Command(*program, "2"));
    ASSERT_TRUE(Command(*program, "4"));
    ASSERT_TRUE(Batch(*program, Parameters, BatchText("85", 3, 300)));
    const auto kept = Results();
    EXPECT_EQ(kept.at(17).at(2), "200");
    // Component 33 is the first of batch 3, as two batches of 16 come before it. The 200 in row 17
    // was stored before this second code 2 and has to survive it.
    EXPECT_EQ(kept.at(33).at(3), "300");
    EXPECT_TRUE(Logged("DDatak.mdb")) << inst.Log();
    EXPECT_TRUE(program->Running());
}

TEST_F(CommandTest, UnknownCodesStayInPlace)
{
    // Near misses of 1 and 3 are neither trimmed nor read as numbers. Poke is used instead of
    // Command, which would wait for a "0" that an unknown code never becomes.
    for (const char* code : {"9", " 1", "01", "3 ", "0"}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(program->Poke("shua", code).ok);
        station->Pump(1200ms);  // two ticks and more
        EXPECT_EQ(program->Request("shua").text, std::string(code) + "\r\n");
    }
    EXPECT_FALSE(program->WindowVisible("TForm1"));
}

TEST(CommandWithoutHostTest, WithoutThePlugInMarkerNoCommandIsRead)
{
    const auto station = MakeStation();
    // The marker has to go before Start, so this test builds its own station: the ProgramTest
    // fixture would already have started the program in SetUp.
    fs::remove(station->Inst().Marker());
    const auto program = station->Program();
    ASSERT_TRUE(program->Start()) << station->Inst().Log();
    ASSERT_TRUE(program->Poke("shua", "3").ok);  // pokes are still taken
    station->Pump(1500ms);
    EXPECT_EQ(program->Item("shua"), "3");
    EXPECT_FALSE(program->WindowVisible("TForm1"));
}

TEST(CommandWithoutHostTest, WithoutAHostNothingIsWrittenStartedOrPolled)
{
    const auto station = MakeStation();
    Installation& inst = station->Inst();
    // The path is only named here, not created, so finding it after the run would mean that the
    // program made it.
    const fs::path host = inst.Folder() / PathFromUtf8("no host here");
    inst.SetFolders(inst.DriveE(), host);
    const auto program = station->Program();
    ASSERT_TRUE(program->Start()) << inst.Log();
    ASSERT_TRUE(program->Poke("shua", "3").ok);
    station->Pump(1500ms);
    EXPECT_EQ(program->Item("shua"), "3");
    EXPECT_FALSE(fs::exists(host));
    EXPECT_EQ(inst.Log().find(inst.Password()), std::string::npos);
}

TEST_F(StartUpTest, TheMendedStartUpFailuresStillStoreBatches)
{
    {
        SCOPED_TRACE("report drive unwritable");
        ExpectStoredDespite(
            [](Installation& i) {
                // A plain file takes the folder's path, so the program can neither use the folder
                // nor create it there.
                fs::remove_all(i.DriveE());
                std::ofstream(i.DriveE()) << "not a folder";
            },
            "start-up step 1 (report folder)");
    }
    {
        SCOPED_TRACE("bad e");
        // Opening the stream truncates abc.ini, so this one entry, with text as the value of e, is
        // all it holds.
        ExpectStoredDespite([](Installation& i) { std::ofstream(i.File("abc.ini")) << "[WORKING]\ne=abc\n"; },
                            "start-up step 7 (abc.ini)");
    }
}
