#pragma once
#include "host/HostPorts.h"

namespace driftsort {

// CreateProcessW with the path as the program and the only argument:
// blanks in it never split it, and no shell reads it.
class Win32ProcessLauncher final : public ProcessLauncher {
public:
    // How long a start waits for the program to be ready for input.
    static constexpr unsigned long InputIdleMs = 10000;
    void Start(const std::filesystem::path& program) override;
};

}  // namespace driftsort
