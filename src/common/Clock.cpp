#include "common/Clock.h"

#include <chrono>

#include "common/LocalTimeOf.h"

namespace driftsort {

LocalTime LocalTimeOf(std::time_t moment)
{
    const std::tm tm = LocalCalendar(moment);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

LocalTime SystemClock::Now() const
{
    return LocalTimeOf(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

}  // namespace driftsort
