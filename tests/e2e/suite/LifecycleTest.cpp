// How the installed program ends and stays single: code 8 with the host's
// core window, WM_COPYDATA on its results window, and a second start.
#include <string>
#include <vector>

#include "EndToEnd.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

namespace {

using LifecycleTest = ProgramTest;

struct Block {
    const char* name;
    std::string data;
    std::uint64_t dwData = 0;
};

std::string Padded(std::string head, std::size_t size, char fill)
{
    return head + std::string(size - head.size(), fill);
}

void PrintTo(const Block& b, std::ostream* os) { *os << b.name; }

class CopyDataEnds : public EndToEnd, public ::testing::WithParamInterface<Block> {};

}  // namespace

TEST_F(LifecycleTest, Code8SignalsTheHostsCoreWindowAndEnds)
{
    const auto host = station->Host();
    const std::int64_t sent = host->NowMs();
    ASSERT_TRUE(program->Poke("shua", "8").ok);
    const std::int64_t poked = host->NowMs();
    ASSERT_TRUE(WaitFor([&] { return !host->Messages().empty(); }, 10s)) << inst.Log();
    ASSERT_TRUE(program->WaitForExit(10s)) << inst.Log();
    const std::int64_t ended = host->NowMs();

    ASSERT_EQ(host->Messages().size(), 1u);
    const HostMessage m = host->Messages().front();
    EXPECT_EQ(m.msg, 0x800Cu);
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(m.lParam, 1);
    EXPECT_EQ(m.titleWhenSent, "");  // the title was cleared first
    EXPECT_EQ(host->Titles(), std::vector<std::string>{""});
    // A second before the signal and one after it.
    EXPECT_GE(m.atMs - poked, 900);
    EXPECT_GE(ended - m.atMs, 900);
    EXPECT_GE(ended - sent, 2000);  // two waits of a second, whole
    EXPECT_LT(ended - poked, 6000);
    EXPECT_TRUE(Logged("the host's core window was signalled")) << inst.Log();
    EXPECT_EQ(program->ExitCode(), 0);
}

TEST_F(LifecycleTest, Code8SignalsAHostThatRefusesItsTitle)
{
    const auto host = station->Host();
    host->RefuseTitles();
    ASSERT_TRUE(program->Poke("shua", "8").ok);
    ASSERT_TRUE(WaitFor([&] { return !host->Messages().empty(); }, 10s)) << inst.Log();
    ASSERT_TRUE(program->WaitForExit(10s));
    ASSERT_EQ(host->Messages().size(), 1u);
    EXPECT_EQ(host->Messages().front().msg, 0x800Cu);
    EXPECT_EQ(host->Messages().front().titleWhenSent, "Ostervane core");
    EXPECT_TRUE(Logged("clearing the host's title")) << inst.Log();
}

TEST_F(LifecycleTest, Code8WithoutTheHostStillEnds)
{
    ASSERT_TRUE(program->Poke("shua", "8").ok);
    ASSERT_TRUE(program->WaitForExit(10s)) << inst.Log();
    EXPECT_TRUE(Logged("not signalled")) << inst.Log();
    // The copy's settings are its owner's alone: no warning about them.
    EXPECT_FALSE(Logged("readable by others")) << inst.Log();
    EXPECT_EQ(program->ExitCode(), 0);
}

TEST_P(CopyDataEnds, TheProgram)
{
    const auto host = station->Host();
    const auto program = station->Program();
    ASSERT_TRUE(program->Start()) << inst.Log();
    EXPECT_TRUE(program->CopyData("TForm1", GetParam().dwData, GetParam().data));
    ASSERT_TRUE(program->WaitForExit(10s)) << inst.Log();
    EXPECT_EQ(program->ExitCode(), 0);
    EXPECT_TRUE(Logged("asked to end")) << inst.Log();
    EXPECT_TRUE(host->Messages().empty());  // only code 8 signals the host
    EXPECT_TRUE(host->Titles().empty());
}

INSTANTIATE_TEST_SUITE_P(Blocks, CopyDataEnds,
                         ::testing::Values(
                             // Read only to its stated size: no terminating zero is needed.
                             Block{"OneWithoutZero", std::string("1", 1)}, Block{"OneWithZero", std::string("1\0", 2)},
                             Block{"OneThenZeroAndMore",
                                   std::string("1\0"
                                               "0x",
                                               4),
                                   12345},
                             Block{"OneAndZerosTo255", Padded("1", 255, '\0')},
                             // Bytes past the 255th are never read.
                             Block{"OneAndZerosTo255ThenMore", Padded(Padded("1", 255, '\0'), 300, 'x')}),
                         [](const ::testing::TestParamInfo<Block>& p) { return std::string(p.param.name); });

// The window refuses every close request; ending must not depend on one.
TEST_F(LifecycleTest, CopyDataOneEndsTheProgramWhileTheWindowIsShown)
{
    ASSERT_TRUE(Command(*program, "3"));
    ASSERT_TRUE(WaitFor([&] { return program->WindowVisible("TForm1"); }, 5s));
    EXPECT_TRUE(program->CopyData("TForm1", 0, "1"));
    EXPECT_TRUE(program->WaitForExit(10s)) << inst.Log();
}

TEST_F(LifecycleTest, CopyDataOfAnyOtherTextDoesNothing)
{
    const Block blocks[] = {
        {"empty", std::string()},
        {"'1 '", "1 "},
        {"'10'", "10"},
        {"' 1'", " 1"},
        {"'0'", "0"},
        {"zero then 1", std::string("\0"
                                    "1",
                                    2)},
        {"'1' and CR LF", "1\r\n"},
        {"'1' and 299 x", Padded("1", 300, 'x')},
        {"'1' and 254 x", Padded("1", 255, 'x')},  // the whole buffer, no zero in it
        {"254 x and '1'", Padded("", 254, 'x') + "1"},
        // Texts with their zero, as a C program sends them.
        {"'2' and zero", std::string("2\0", 2)},
        {"'11' and zero", std::string("11\0", 3)},
        {"zero", std::string("\0", 1)},
        {"' 1' and zero", std::string(" 1\0", 3)},
    };
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.name);
        EXPECT_TRUE(program->CopyData("TForm1", 0, b.data));
        EXPECT_FALSE(program->WaitForExit(300ms));
    }
    // Still listening: the window answers and the channel works.
    EXPECT_EQ(program->WindowText("TForm1"), "试验报告");
    EXPECT_EQ(program->Item("shua"), "0");
    EXPECT_FALSE(Logged("asked to end"));

    // The hidden application window does not act on the message.
    EXPECT_TRUE(program->CopyData("TApplication", 0, "1"));
    EXPECT_FALSE(program->WaitForExit(300ms));

    const auto host = station->Host();
    EXPECT_TRUE(program->CopyData("TForm1", 0, "1"));
    ASSERT_TRUE(program->WaitForExit(10s)) << inst.Log();
    EXPECT_TRUE(host->Messages().empty());  // only code 8 signals the host
}

TEST_F(LifecycleTest, ASecondStartEndsAndTheFirstKeepsItsState)
{
    ASSERT_TRUE(program->Poke("ddd", "kept").ok);
    const std::string form = program->WindowIdentity("TForm1");
    struct Case {
        const char* name;
        bool visible;
        bool broughtForward;
    };
    // With another program name the second start looks for another title.
    for (const Case& c : {Case{"DriftSort", false, true}, Case{"DriftSort", true, true}, Case{"Other", false, false},
                          Case{"DriftSort", false, true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.visible ? " visible" : " hidden"));
        ASSERT_TRUE(Command(*program, c.visible ? "3" : "4"));
        ASSERT_TRUE(WaitFor([&] { return program->WindowVisible("TForm1") == c.visible; }, 3s));
        const auto before = program->TimesBroughtForward();

        const auto second = station->Program(c.name);
        ASSERT_TRUE(second->Launch());
        ASSERT_TRUE(second->WaitForExit(10s));
        EXPECT_EQ(second->ExitCode(), 0);

        EXPECT_TRUE(program->Running());
        EXPECT_EQ(program->Item("ddd"), "kept");
        // A hidden window stays hidden when a second start brings the first forward.
        EXPECT_EQ(program->WindowVisible("TForm1"), c.visible);
        EXPECT_EQ(program->WindowIdentity("TForm1"), form);  // the second made no results window
        EXPECT_EQ(program->WindowText("TApplication"), "Driftsort");
        // Once for each second start that finds it.
        if (before) {
            const std::size_t expected = *before + (c.broughtForward ? 1 : 0);
            EXPECT_TRUE(WaitFor([&] { return *program->TimesBroughtForward() >= expected; }, 2s));
            station->Pump(200ms);
            EXPECT_EQ(program->TimesBroughtForward(), expected);
        }
    }
    EXPECT_TRUE(Logged("another instance runs; this one ends")) << inst.Log();
    // The first still serves its channel.
    EXPECT_TRUE(Command(*program, "4", 3s));
}
