/*
 * Tests how a second start hands over to the first: BringFirstInstanceForward gets its own window
 * and the first one, blanks its own title, then looks for the program's title and brings the match
 * forward. The fake windows log each call as text, so the tests check both the calls made and
 * their order. Blanking has to come before the search, because both windows carry the same title
 * until then.
 */
#include "shell/SingleInstanceGuard.h"

#include <gtest/gtest.h>

using namespace driftsort;

namespace {
struct FakeWindow final : TopLevelWindow {
    std::string text;
    bool iconic = false;
    std::vector<std::string> calls;
    explicit FakeWindow(std::string t, bool i = false) : text(std::move(t)), iconic(i) {}
    std::string Text() const override { return text; }
    void SetText(const std::string& t) override
    {
        text = t;
        calls.push_back("text=" + t);
    }
    void SetForeground() override { calls.push_back("foreground"); }
    bool IsIconic() const override { return iconic; }
    void Restore() override { calls.push_back("restore"); }
    void BringToTop() override { calls.push_back("top"); }
};
using Calls = std::vector<std::string>;
}  // namespace

TEST(SingleInstanceGuardTest, RenamesItsOwnWindowThenBringsTheFirstForward)
{
    struct Case {
        std::string firstTitle;
        bool iconic;
        Calls firstCalls;
    };
    const Case cases[] = {
        {"Driftsort", false, {"foreground", "top"}},
        {"Driftsort", true, {"foreground", "restore"}},
        {"Other", false, {}},  // another executable name: nothing is found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstTitle);
        FakeWindow own("Driftsort"), first(c.firstTitle, c.iconic);
        // The own window comes first in the list with the matching title, so it would be found
        // first if it still had that title.
        BringFirstInstanceForward("Driftsort", {&own, &first});
        // An empty title is the only thing the own window receives; it is not raised.
        EXPECT_EQ(own.calls, Calls{"text="});
        EXPECT_EQ(first.calls, c.firstCalls);
        EXPECT_EQ(first.text, c.firstTitle);
    }
}

TEST(SingleInstanceGuardTest, WithoutAFirstWindowNothingElseHappens)
{
    FakeWindow own("Driftsort");
    BringFirstInstanceForward("Driftsort", {&own, nullptr});
    EXPECT_EQ(own.calls, Calls{"text="});
}

TEST(SingleInstanceGuardTest, ItsOwnApplicationWindowTakesItselfOutOfTheSearch)
{
    // Here the program's real window class stands in place of the fake, so its own SetText and
    // Text must work together for the search to pass over it.
    OwnApplicationWindow own("Driftsort");
    FakeWindow first("Driftsort");
    BringFirstInstanceForward("Driftsort", {&own, &first});
    EXPECT_EQ(own.Text(), "");
    EXPECT_EQ(first.calls, (Calls{"foreground", "top"}));
}
