/*
 * Passes the program's own return value through as the exit code, and turns an exception that
 * escapes it into a logged error and 1.
 */
#include "shell/GuardedEntry.h"

#include <exception>
#include <string>

#include "common/Log.h"

namespace driftsort {

int RunGuarded(Log& log, const std::function<int()>& program)
{
    try {
        return program();
    } catch (const std::exception& e) {
        log.Error("start-up", std::string("the program could not run and ends: ") + e.what());
    } catch (...) {
        log.Error("start-up", "the program could not run and ends: unknown failure");
    }
    return 1;
}

}  // namespace driftsort
