/*
 * Follows Linux's /proc link to the running program; read_symlink throws on failure.
 */
#include "common/ProgramFile.h"

namespace driftsort {

std::filesystem::path RunningProgramFile() { return std::filesystem::read_symlink("/proc/self/exe"); }

}  // namespace driftsort
