#pragma once
#include <functional>

namespace driftsort {

// Runs an action's slow part (the spreadsheet program, the printer) on a
// thread of its own while the calling thread goes on serving the channel and
// the windows, so that a host's requests and pokes are answered meanwhile.
// Returns once the work has ended and throws what it threw. The work must not
// touch what the calling thread serves (the dataset of the window, the items).
class BackgroundWork {
public:
    virtual ~BackgroundWork() = default;
    virtual void Run(const std::function<void()>& work) = 0;
};

// The work on the calling thread, for tools and tests without an event loop.
class InlineWork final : public BackgroundWork {
public:
    void Run(const std::function<void()>& work) override { work(); }
};

}  // namespace driftsort
