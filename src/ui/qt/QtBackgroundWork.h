#pragma once
#include "shell/BackgroundWork.h"

namespace driftsort {

// The work on a thread of its own while this thread's Qt event loop runs on
// (the poll timer too: the poller does not start a tick inside a tick).
class QtBackgroundWork final : public BackgroundWork {
public:
    void Run(const std::function<void()>& work) override;
};

}  // namespace driftsort
