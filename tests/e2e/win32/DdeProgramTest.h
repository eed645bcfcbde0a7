#pragma once
#include <gtest/gtest.h>

#include <string>

#include "DdemlClient.h"
#include "WinProgram.h"

namespace driftsort::test {

// A copy of the installation with its program started, and a DDE
// conversation with the program on topic ff.
class DdeProgramTest : public ::testing::Test {
protected:
    Installation inst;
    WinProgram program{inst};
    DdemlClient dde;
    std::string error;
    void SetUp() override
    {
        ASSERT_TRUE(program.Start()) << inst.Log();
        ASSERT_TRUE(dde.Connect("DriftSort", "ff", error)) << error;
    }
};

}  // namespace driftsort::test
