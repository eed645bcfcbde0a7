#pragma once
#include "ui/WindowPorts.h"

namespace driftsort {

// Ends Qt's event loop; the program then leaves main.
class QtAppControl final : public AppControl {
public:
    void RequestTermination() override;
};

}  // namespace driftsort
