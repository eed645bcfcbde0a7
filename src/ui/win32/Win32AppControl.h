#pragma once
#include "ui/WindowPorts.h"

namespace driftsort {

// Ends the GUI thread's message loop; the program then leaves WinMain.
class Win32AppControl final : public AppControl {
public:
    void RequestTermination() override;
};

}  // namespace driftsort
