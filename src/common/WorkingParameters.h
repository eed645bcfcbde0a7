#pragma once
#include <cstdint>

namespace driftsort {

// The five process-wide working values; all start at zero.
struct WorkingParameters {
    double RoomTemp = 0;
    double LowTemp = 0;
    double HighTemp = 0;
    std::int32_t MaxComponent = 0;
    double DiffLimit = 0;  // always held as an absolute value
};

}  // namespace driftsort
