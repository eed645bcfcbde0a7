/*
 * Breaks a time_t into local calendar fields through Microsoft's localtime_s, result argument
 * first.
 */
#include "common/LocalTimeOf.h"

namespace driftsort {

std::tm LocalCalendar(std::time_t moment)
{
    std::tm tm{};
    localtime_s(&tm, &moment);
    return tm;
}

}  // namespace driftsort
