#pragma once

namespace driftsort {

// The one name that marks a running instance in a logon session; fixed, so
// that a copy under another file name still finds the first.
inline constexpr const char* MutexName = "Qevra";

enum class InstanceClaim {
    Owned,          // this is the first instance
    HeldByAnother,  // another instance runs
    Unavailable,    // the mark cannot be made; run, unguarded
};

// The single-instance mutex, Qevra: taken once at start, held until exit.
class SingleInstanceMutex {
public:
    virtual ~SingleInstanceMutex() = default;
    virtual InstanceClaim Acquire() = 0;
    // Gives the mark up when it was owned; harmless otherwise.
    virtual void Release() = 0;
};

}  // namespace driftsort
