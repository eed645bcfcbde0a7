#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace driftsort::test {

// Line by line, naming the first lines that differ rather than printing both texts whole.
inline ::testing::AssertionResult SameLines(const std::string& actual, const std::string& expected)
{
    std::stringstream a(actual), e(expected);
    std::string x, y;
    int line = 0, differ = 0;
    auto failure = ::testing::AssertionFailure();
    for (;;) {
        const bool more = bool(std::getline(a, x)), moreExpected = bool(std::getline(e, y));
        if (!more && !moreExpected) break;
        ++line;
        if (more == moreExpected && x == y) continue;
        if (++differ <= 5) failure << "line " << line << ": \"" << x << "\" where \"" << y << "\" was expected\n";
    }
    if (differ == 0) return ::testing::AssertionSuccess();
    return failure << differ << " lines differ";
}

}  // namespace driftsort::test
