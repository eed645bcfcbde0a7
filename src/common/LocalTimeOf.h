#pragma once
#include <ctime>

#include "common/Clock.h"

namespace driftsort {

// The station's local time at a moment of the system clock.
LocalTime LocalTimeOf(std::time_t moment);

// The C library's thread-safe local time, whose name differs by platform.
std::tm LocalCalendar(std::time_t moment);

}  // namespace driftsort
