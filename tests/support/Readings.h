#pragma once
#include <optional>
#include <string>
#include <vector>

#include "store/Value.h"

namespace driftsort::test {

// One component's readings as SQL literals: "NULL" for a missing one.
struct Readings {
    int h;
    const char* a;
    const char* b;
    const char* c;
};

// A reading as a number, or none.
using Reading = std::optional<double>;
inline Value ToValue(const Reading& r) { return r ? Value{*r} : Value{}; }

// "first,first+1,…,first+15": the sixteen readings of a batch.
std::string SixteenReadings(int first);
// The text of ddd for a batch: temperature tag, batch number, then the readings.
std::string BatchText(const std::string& tag, int batch, int first);

}  // namespace driftsort::test
