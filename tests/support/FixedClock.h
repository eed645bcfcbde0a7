#pragma once
#include "common/Clock.h"

namespace driftsort::test {

// A clock that shows the time the test sets in now.
class FixedClock final : public Clock {
public:
    explicit FixedClock(LocalTime t) : now(t) {}
    LocalTime Now() const override { return now; }
    LocalTime now;
};

}  // namespace driftsort::test
