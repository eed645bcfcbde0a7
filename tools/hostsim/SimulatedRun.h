#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The readings of one simulated run: repeatable from its seed.
struct SimulatedRun {
    int components = 768;
    double limit = 11.2;
    std::vector<double> room, low, high;  // index 0 is component 1

    static SimulatedRun Make(std::uint64_t seed, int components, double limit);
    std::string ReadingText(int temperatureIndex, int component) const;  // 0 room, 1 low, 2 high
};
