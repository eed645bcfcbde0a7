#pragma once
#include <string>

namespace driftsort::bench {

// What a shell command prints on its standard output; throws when it cannot run.
std::string CommandOutput(const std::string& command);

}  // namespace driftsort::bench
