#pragma once
#include <functional>

namespace driftsort {

class Log;

// The program entry's last line of defence: a failure that escapes the
// program's composition (the failures of its work are contained where they
// happen) is logged and ends the process with exit code 1, so that whoever
// started it can tell a failed start from a normal end.
int RunGuarded(Log& log, const std::function<int()>& program);

}  // namespace driftsort
