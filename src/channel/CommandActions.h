#pragma once
#include <string>

namespace driftsort {

// What the command codes do; the poller decides when.
class CommandActions {
public:
    virtual ~CommandActions() = default;
    virtual void IngestBatch() = 0;                                   // "1"
    virtual void ResetDatabase() = 0;                                 // "2"
    virtual void ReopenResults() = 0;                                 // "3", before showing
    virtual void ShowResults() = 0;                                   // "3"
    virtual void HideResults() = 0;                                   // "4"
    virtual void ExportDailyReport() = 0;                             // "5"
    virtual void PrintComponentList(const std::string& verdict) = 0;  // "6", "7"
    virtual void ReleaseResults() = 0;                                // "8"
    virtual void NotifyHostShutdown() = 0;                            // "8"
    virtual void Wait(int milliseconds) = 0;                          // blocking, "8"
    virtual void RequestTermination() = 0;                            // "8"
};

// Thrown by an action that this build does not have yet.
struct NotAvailable : std::exception {
    explicit NotAvailable(std::string what) : what_(std::move(what)) {}
    const char* what() const noexcept override { return what_.c_str(); }
    std::string what_;
};

}  // namespace driftsort
