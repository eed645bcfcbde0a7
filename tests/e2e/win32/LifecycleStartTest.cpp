// A start of the Windows program that cannot run: it ends with 1 and says why.
#include <gtest/gtest.h>

#include <fstream>

#include "WinProgram.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

// installation.ini saved by an editor in the ANSI code page: a folder name in
// GBK bytes is no UTF-8, and no path can be made of it.
TEST(LifecycleStartTest, AStartThatCannotRunEndsWithOneAndSaysWhy)
{
    Installation inst;
    std::ofstream(inst.File("installation.ini"), std::ios::binary | std::ios::trunc)
        << "[folders]\r\nDriveE=E\\\xB2\xE2\xCA\xD4\r\nHostFolder=host\r\n[database]\r\nDataPassword="
        << inst.Password() << "\r\n";
    WinProgram program(inst);
    ASSERT_TRUE(program.Launch());
    ASSERT_TRUE(program.WaitForExit(20s));
    EXPECT_EQ(program.ExitCode(), 1u);
    EXPECT_NE(inst.Log().find("the program could not run and ends"), std::string::npos) << inst.Log();
}
