#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/Value.h"

namespace driftsort::test {

// A reading as a number, or none.
using Reading = std::optional<double>;
inline Value ToValue(const Reading& r) { return r ? Value{*r} : Value{}; }

// One component's readings at the three temperatures.
struct Readings {
    std::int64_t h;
    Reading a, b, c;
};

// "first,first+1,…,first+15": the sixteen readings of a batch.
std::string SixteenReadings(int first);
// The text of ddd for a batch: temperature tag, batch number, then the readings.
std::string BatchText(const std::string& tag, int batch, int first);

}  // namespace driftsort::test
