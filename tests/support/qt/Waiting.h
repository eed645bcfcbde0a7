#pragma once
#include <chrono>
#include <functional>

namespace driftsort::test {

// Processes events until done() or the time is up; true when done.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Processes events for this long.
void Pump(std::chrono::milliseconds time);

}  // namespace driftsort::test
