/*
 * Checks the way from component numbers to printed lines: a number becomes a board and position,
 * these become a label, and labels are joined into page texts that are cut into lines again. The
 * labels stand in a page without a separator, so their fixed width is what makes the cutting
 * possible. Pages are filled by rows and not by labels, which is why a page can come out short or
 * even empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reports/ComponentListLabels.h"

using namespace driftsort;

namespace {

std::vector<Value> Components(int first, int count)
{
    std::vector<Value> h;
    // Names the integer alternative outright, so each row holds an integer whatever other
    // conversions an int would allow.
    for (int i = 0; i < count; ++i)
        h.emplace_back(std::in_place_type<std::int64_t>, first + i);
    return h;
}

}  // namespace

TEST(ComponentListLabels, BoardAndPositionFollowTheComponentNumber)
{
    // Whole numbers come as integers from the database; a real h is tried as both.
    struct Case {
        double h;
        std::optional<BoardPosition> place;
    };
    // Each board has 128 positions and both counts start at 1. For 700, 699 / 128 is 5 with 59
    // left over, hence board 6, position 60. The last place is 6 * 128 = 768; zero, negatives, 769
    // and fractions have none.
    const Case cases[] = {
        {1, BoardPosition{1, 1}},    {5, BoardPosition{1, 5}},     {128, BoardPosition{1, 128}},
        {129, BoardPosition{2, 1}},  {130, BoardPosition{2, 2}},   {384, BoardPosition{3, 128}},
        {700, BoardPosition{6, 60}}, {768, BoardPosition{6, 128}}, {0, std::nullopt},
        {-3, std::nullopt},          {769, std::nullopt},          {5.5, std::nullopt},
        {128.5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        EXPECT_EQ(BoardPositionOf(Value(c.h)), c.place);
        // Only whole numbers are tried as integers too: the cast would turn 5.5 into 5, which does
        // have a place.
        if (c.h == std::trunc(c.h)) {
            EXPECT_EQ(BoardPositionOf(Value(std::int64_t(c.h))), c.place);
        }
    }
    EXPECT_EQ(BoardPositionOf(Value()), std::nullopt);
    // A text is refused even when its characters form a valid number.
    EXPECT_EQ(BoardPositionOf(Value(std::string("5"))), std::nullopt);
}

TEST(ComponentListLabels, LabelsAreTenCharacters)
{
    EXPECT_EQ(ComponentLabel({1, 5}, ListKind::Fail), "1-005 Fail");
    EXPECT_EQ(ComponentLabel({3, 128}, ListKind::Pass), "3-128 Pass");
    EXPECT_EQ(ComponentLabel({6, 60}, ListKind::Fail), "6-060 Fail");
    // Covers each valid number, because one label of another width would shift all labels after it
    // on its page.
    for (int h = 1; h <= 768; ++h)
        ASSERT_EQ(ComponentLabel(*BoardPositionOf(std::int64_t(h)), ListKind::Pass).size(), 10u) << h;
}

TEST(ComponentListLabels, VerdictsSelectTheList)
{
    EXPECT_EQ(ListKindOf("不合格"), ListKind::Fail);
    EXPECT_EQ(ListKindOf("合格"), ListKind::Pass);
    EXPECT_EQ(ListKindOf(""), std::nullopt);
    // The verdict is matched in its Chinese form; the word printed on the label is not accepted in
    // its place.
    EXPECT_EQ(ListKindOf("Fail"), std::nullopt);
}

TEST(ComponentListLabels, PagesHoldFortyTwoRowsEach)
{
    struct Case {
        const char* name;
        std::vector<Value> h;
        std::vector<std::size_t> labelsPerPage;
    };
    // The first and the last of 42 rows get no label, one for being 0 and one for being null, so
    // 40 labels remain on a single page.
    std::vector<Value> gaps = Components(1, 42);
    gaps[0] = std::int64_t(0);
    gaps[41] = Value{};
    // 900 lies past 768, so these 42 rows use up the first page without a label, and the 43rd row,
    // component 7, opens the second.
    std::vector<Value> emptyFirstPage(42, std::int64_t(900));
    emptyFirstPage.emplace_back(std::in_place_type<std::int64_t>, 7);
    const Case cases[] = {
        {"none", {}, {}},
        {"three", {std::int64_t(5), std::int64_t(130), std::int64_t(700)}, {3}},
        {"one page full", Components(1, 42), {42}},
        {"43 spill onto a second page", Components(1, 43), {42, 1}},
        {"rows without a place count", gaps, {40}},
        {"a page of such rows stays empty", emptyFirstPage, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = ListPages(c.h, ListKind::Fail);
        // Stops the test on a wrong page count, since the loop below uses the page number as an
        // index into the expected counts.
        ASSERT_EQ(pages.size(), c.labelsPerPage.size());
        for (std::size_t p = 0; p < pages.size(); ++p)
            EXPECT_EQ(pages[p].size(), c.labelsPerPage[p] * LabelLength) << "page " << p;
    }
}

TEST(ComponentListLabels, PagesKeepTheOrderOfTheRows)
{
    const auto pages = ListPages({std::int64_t(5), std::int64_t(130), std::int64_t(700)}, ListKind::Fail);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], "1-005 Fail2-002 Fail6-060 Fail");
    EXPECT_EQ(PageLines(pages[0]), (std::vector<std::string>{"1-005 Fail", "2-002 Fail", "6-060 Fail"}));
}

// 850 labels need 21 pages, two more than the list used to have room for.
TEST(ComponentListLabels, NoLabelIsDroppedPastNineteenPages)
{
    std::vector<Value> h;
    // Wraps round after 768 so that all 850 rows have a place and none is missing from the count
    // for that reason.
    for (int i = 0; i < 850; ++i)
        h.emplace_back(std::in_place_type<std::int64_t>, i % 768 + 1);
    const auto pages = ListPages(h, ListKind::Pass);
    ASSERT_EQ(pages.size(), 21u);
    std::vector<std::string> all;
    for (const auto& page : pages)
        for (const auto& line : PageLines(page))
            all.push_back(line);
    ASSERT_EQ(all.size(), 850u);
    // Row 798 holds 798 % 768 + 1 = 31, the same as 799 % 768. The last row, 849, holds 82, hence
    // 1-082 below.
    EXPECT_EQ(all[798], ComponentLabel(*BoardPositionOf(std::int64_t(799 % 768)), ListKind::Pass));
    EXPECT_EQ(all.back(), "1-082 Pass");
    // Twenty full pages take 840 labels and leave 10 for the last.
    EXPECT_EQ(PageLines(pages[20]).size(), 850u - 20 * 42);
}

TEST(ComponentListLabels, APartialLabelAtTheEndIsNotALine)
{
    // Fourteen characters hold one label of ten; the four left over are dropped, not returned as a
    // short line.
    EXPECT_EQ(PageLines("1-005 Fail2-00"), (std::vector<std::string>{"1-005 Fail"}));
    EXPECT_TRUE(PageLines("").empty());
}
