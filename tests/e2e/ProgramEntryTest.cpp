// The program reads no command line: options meant for Qt do not reach it.
#include <gtest/gtest.h>

#include "BusProgram.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

TEST(ProgramEntryTest, QtOptionsOnTheCommandLineChangeNothing)
{
    PrivateBus bus;
    Installation inst;
    Program program(inst, bus);
    // Either would stop a Qt program that passed its arguments on.
    program.Process().setArguments({"-platform", "nosuch", "-style", "nosuch"});
    ASSERT_TRUE(program.Start()) << program.Output().toStdString();
    ASSERT_EQ(program.Poke("ddd", "25,1,10").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(program.Item("ddd"), "25,1,10");
    program.Poke("shua", "3");
    EXPECT_TRUE(WaitFor([&] { return program.WindowProperty("TForm1", "Visible").toBool(); }, 5s));
    EXPECT_EQ(program.Output().indexOf("nosuch"), -1) << program.Output().toStdString();
    program.Poke("shua", "8");
    EXPECT_TRUE(program.WaitForExit(10s));
    EXPECT_EQ(program.Process().exitCode(), 0);
}
