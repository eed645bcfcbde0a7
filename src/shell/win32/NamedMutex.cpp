#include "shell/win32/NamedMutex.h"

#include <string>

#include "common/Log.h"

namespace driftsort {

NamedMutex::NamedMutex(Log& log, const char* name) : log_(log), name_(name) {}

NamedMutex::~NamedMutex() { Release(); }

InstanceClaim NamedMutex::Acquire()
{
    // Not owned: the mutex only marks a running instance and is never waited on.
    handle_ = CreateMutexA(nullptr, FALSE, name_);
    const DWORD error = GetLastError();
    if (!handle_) {
        log_.Error("single instance",
                   "cannot create the mutex " + std::string(name_) + " (error " + std::to_string(error) + ")");
        return InstanceClaim::Unavailable;
    }
    return error == ERROR_ALREADY_EXISTS ? InstanceClaim::HeldByAnother : InstanceClaim::Owned;
}

void NamedMutex::Release()
{
    if (!handle_) return;
    // Fails harmlessly, as the mutex was never owned; the name goes with the last handle.
    ReleaseMutex(handle_);
    CloseHandle(handle_);
    handle_ = nullptr;
}

}  // namespace driftsort
