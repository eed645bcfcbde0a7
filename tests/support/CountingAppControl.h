#pragma once
#include "ui/WindowPorts.h"

namespace driftsort::test {

// Stands in for the application's event loop: only counts the requests to end.
class CountingAppControl final : public AppControl {
public:
    void RequestTermination() override { ++terminations; }
    int terminations = 0;
};

}  // namespace driftsort::test
