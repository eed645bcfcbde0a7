// What the poll of shua does that only the Linux program shows: its window's
// text follows what others set over the bus, and a working file removed
// under it (Windows keeps an open file in place).
#include <gtest/gtest.h>
#include <QDBusMessage>

#include <filesystem>

#include "BusProgram.h"
#include "StartedUp.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

class CommandPollTest : public ::testing::Test {
protected:
    PrivateBus bus;
    Installation inst;
};

}  // namespace

TEST_F(CommandPollTest, TheTitleOthersSeeIsTheWindowsCaption)
{
    Program program(inst, bus);
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(program.WindowProperty("TForm1", "Text").toString(), "试验报告");
    program.Call("window.TForm1", "/TForm1", "win.Window", "SetText", {QString("renamed")});
    EXPECT_EQ(program.WindowProperty("TForm1", "Text").toString(), "renamed");
    program.Poke("shua", "3");
    EXPECT_TRUE(WaitFor([&] { return program.WindowProperty("TForm1", "Visible").toBool(); }, 3s));
    EXPECT_EQ(program.WindowProperty("TForm1", "Text").toString(), "renamed");
}

TEST_F(CommandPollTest, ThreeDoesNotShowWhenTheResultsCannotBeReopened)
{
    Program program(inst, bus);
    ASSERT_TRUE(StartedUp(program));
    // The SQLite database goes together with its side files; remove() does not throw for one that
    // is absent.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(inst.File(std::string("DData.mdb") + suffix));
    program.Poke("shua", "3");
    // The code is taken even though its command fails, so it is not tried again at each tick.
    ASSERT_TRUE(WaitFor([&] { return program.Item("shua") == "0"; }, 3s));
    Pump(300ms);
    EXPECT_FALSE(program.WindowProperty("TForm1", "Visible").toBool());
    EXPECT_NE(inst.Log().find("[command 3]"), std::string::npos) << inst.Log();
    EXPECT_TRUE(program.Running());
}
