#pragma once
#include <filesystem>

namespace driftsort {

// The file of the running program, links resolved: a tool started through a
// link on the PATH finds the installation it belongs to. Each platform's build
// brings its own.
std::filesystem::path RunningProgramFile();

}  // namespace driftsort
