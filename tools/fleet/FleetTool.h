#pragma once
#include <string>
#include <vector>

namespace driftsort {

// driftsort-fleet with its arguments (UTF-8, without the program's name);
// the exit status.
int RunFleetTool(const std::vector<std::string>& args);

}  // namespace driftsort
