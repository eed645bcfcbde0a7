/*
 * Holds the list-printing cases as plain data: readings, verdict and limit go in, and the labels
 * expected on each job come out. Labels does the numbering for the long case, while the short
 * cases spell their labels out, which also checks the numbering.
 */
#include "ListCases.h"

#include <cstdio>

namespace driftsort::test {

std::vector<std::string> Labels(int first, int count, const char* suffix)
{
    std::vector<std::string> out;
    for (int h = first; h < first + count; ++h) {
        char text[32];
        // Numbers run from 1 in groups of 128: 128 gives 1-128, 130 gives 2-002 and 700 gives
        // 6-060.
        std::snprintf(text, sizeof text, "%d-%03d%s", (h - 1) / 128 + 1, (h - 1) % 128 + 1, suffix);
        out.push_back(text);
    }
    return out;
}

std::vector<ListCase> ListCases()
{
    std::vector<Readings> fortyThree;
    std::vector<std::string> fortyThreeLabels;
    for (int h = 1; h <= 43; ++h) {
        // Steps of 17 spread the components over six groups, from 1-017 to 6-091.
        fortyThree.push_back(Failing(h * 17));
        fortyThreeLabels.push_back(Labels(h * 17, 1, " Fail")[0]);
    }
    const std::vector<Readings> mixed{Failing(3),
                                      Passing(4),
                                      {5, 100, 100, std::nullopt},
                                      {6, std::nullopt, 100, 100},
                                      {7, 100, 111.24, 100},
                                      {8, 8000, 8000, 8000},
                                      Passing(9)};
    // A job holds up to 42 lines, so the 43rd label stands alone in a second job. A list without
    // matches expects no job at all.
    return {
        {"three failing components",
         {Failing(5), Failing(130), Failing(700), Passing(6)},
         "不合格",
         11.2,
         {{"1-005 Fail", "2-002 Fail", "6-060 Fail"}}},
        {"43 failing components",
         fortyThree,
         "不合格",
         11.2,
         {std::vector<std::string>(fortyThreeLabels.begin(), fortyThreeLabels.begin() + 42), {fortyThreeLabels[42]}}},
        // 5 and 6 lack a reading; 7 drifts 11.24 (11.2 in the grid); 8 is at the plausibility bound.
        {"the fail list of a mixed board", mixed, "不合格", 11.2, {{"1-003 Fail", "1-007 Fail", "1-008 Fail"}}},
        {"the pass list of a mixed board", mixed, "合格", 11.2, {{"1-004 Pass", "1-009 Pass"}}},
        {"a limit of 0 passes exact zeros only",
         {Passing(1), {2, 100, 100.01, 100}, {3, 100, 100, 99.99}},
         "合格",
         0,
         {{"1-001 Pass"}}},
        {"no failing components", {Passing(1), Passing(2)}, "不合格", 11.2, {}},
    };
}

}  // namespace driftsort::test
