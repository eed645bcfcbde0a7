// One instance per session: a second start ends and leaves the first as it was.
#include <gtest/gtest.h>

#include "BusProgram.h"

using namespace driftsort::test;
using namespace std::chrono_literals;

// Each case puts the first instance's window in a known state, lets a second start run to its end,
// and checks that the first still runs with the same window state and title.
TEST(SingleInstanceTest, ASecondStartEndsAndTheFirstKeepsItsState)
{
    PrivateBus bus;
    Installation inst;
    Program first(inst, bus);
    ASSERT_TRUE(first.Start());

    struct Case {
        const char* exe;
        bool visible;
        bool broughtForward;
    };
    // With another executable name the second start looks for another title.
    for (const Case& c :
         {Case{"DriftSort", false, true}, Case{"DriftSort", true, true}, Case{"Other.bin", false, false}}) {
        SCOPED_TRACE(std::string(c.exe) + (c.visible ? " visible" : " hidden"));
        first.Poke("shua", c.visible ? "3" : "4");
        ASSERT_TRUE(WaitFor([&] { return first.WindowProperty("TForm1", "Visible").toBool() == c.visible; }, 3s));
        // The cases share one growing log, so the count is compared with the one before: one more
        // mention, or none for Other.bin.
        const auto before = inst.Log();
        const auto mentions = [](const std::string& log) {
            std::size_t n = 0;
            for (auto p = log.find("brought this instance forward"); p != std::string::npos;
                 p = log.find("brought this instance forward", p + 1))
                ++n;
            return n;
        };

        Program second(inst, bus, c.exe);
        // Started through the process itself: Program::Start waits for the channel on the bus, and
        // this instance is expected to end instead.
        second.Process().start();
        ASSERT_TRUE(second.WaitForExit(10s));
        EXPECT_EQ(second.Process().exitCode(), 0);

        EXPECT_TRUE(first.Running());
        EXPECT_EQ(first.WindowProperty("TForm1", "Visible").toBool(), c.visible);
        EXPECT_EQ(first.WindowProperty("TApplication", "Text").toString(), "Driftsort");
        // Leaves time for a late entry, so that an unwanted mention is counted as well.
        Pump(200ms);
        EXPECT_EQ(mentions(inst.Log()), mentions(before) + (c.broughtForward ? 1 : 0));
    }
    // The first still serves its channel.
    first.Poke("shua", "4");
    EXPECT_TRUE(WaitFor([&] { return first.Item("shua") == "0"; }, 3s));
}
