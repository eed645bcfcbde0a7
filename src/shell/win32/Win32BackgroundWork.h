#pragma once
#include "shell/BackgroundWork.h"

namespace driftsort {

// The work on a thread of its own while this thread's messages are still
// dispatched: DDE transactions, the windows, the poll timer. A quit message
// that arrives meanwhile is posted again for the program's own loop.
class Win32BackgroundWork final : public BackgroundWork {
public:
    void Run(const std::function<void()>& work) override;
};

}  // namespace driftsort
