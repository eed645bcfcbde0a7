/*
 * Reads the system clock and splits it into local calendar fields with each platform's reentrant
 * conversion.
 */
#include "common/Clock.h"

#include <chrono>
#include <ctime>

namespace driftsort {

LocalTime SystemClock::Now() const
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    // Years count from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace driftsort
