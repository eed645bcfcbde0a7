#pragma once
#include <windows.h>

#include "shell/SingleInstance.h"

namespace driftsort {

class Log;

// The mutex as a kernel named mutex: a second CreateMutexA finds it by name.
class NamedMutex final : public SingleInstanceMutex {
public:
    explicit NamedMutex(Log& log, const char* name = MutexName);
    ~NamedMutex() override;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    InstanceClaim Acquire() override;
    void Release() override;

private:
    Log& log_;
    const char* name_;
    HANDLE handle_ = nullptr;
};

}  // namespace driftsort
