#pragma once
#include "host/HostPorts.h"

namespace driftsort {

// Detached, without a shell: the path is the program, not a command line.
class QtProcessLauncher final : public ProcessLauncher {
public:
    void Start(const std::filesystem::path& program) override;
};

}  // namespace driftsort
