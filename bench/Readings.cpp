#include "Readings.h"

#include <cmath>

#include "common/NumberText.h"

namespace driftsort::bench {

double Reading(int temperature, std::int64_t h)
{
    const double room = double((h * 7919) % 400000 - 200000) / 100;
    if (temperature == 0) return room;
    // Steps of 0.37 mV from -7.4 to +7.4, every 16th component far off.
    const std::int64_t step = (h * (temperature == 1 ? 13 : 29)) % 41 - 20;
    const double drift = h % 16 == 5 ? 25.5 : double(step) * 0.37;
    return std::round((room + drift) * 100) / 100;
}

std::string ReadingText(int temperature, std::int64_t h) { return NumberText(Reading(temperature, h)); }

}  // namespace driftsort::bench
