#pragma once
#include <cstdint>
#include <string>

namespace driftsort::bench {

// Readings like a station's, the same on every run: room readings spread
// over ±2000 mV, low and high ones within a few mV of them, some past the
// limit, so that both verdicts and their colours occur.
double Reading(int temperature, std::int64_t h);  // temperature 0 room, 1 low, 2 high
std::string ReadingText(int temperature, std::int64_t h);

}  // namespace driftsort::bench
