#include "shell/GuardedEntry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/Log.h"

using namespace driftsort;

TEST(GuardedEntryTest, AFailureOutOfTheProgramIsLoggedAndEndsWithOne)
{
    struct Case {
        const char* name;
        std::function<int()> program;
        int exitCode;
        const char* logged;  // null: nothing
    };
    const Case cases[] = {
        {"a normal end", [] { return 0; }, 0, nullptr},
        {"an exit code of its own", [] { return 3; }, 3, nullptr},
        {"an exception", []() -> int { throw std::runtime_error("no window class"); }, 1, "no window class"},
        {"something else thrown", []() -> int { throw 42; }, 1, "unknown failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLog log;
        EXPECT_EQ(RunGuarded(log, c.program), c.exitCode);
        if (c.logged) {
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].level, LogLevel::Error);
            EXPECT_TRUE(log.Contains("start-up", c.logged));
        } else {
            EXPECT_TRUE(log.Entries().empty());
        }
    }
}
