#pragma once
#include "reports/PrintJob.h"

namespace driftsort {

// Jobs on the default printer through GDI, one document each, and their
// state as the spooler knows it. A job drawn on one thread stays on it.
class GdiPrinter final : public PrintService {
public:
    std::unique_ptr<PrintJob> BeginPrinterJob(const std::string& documentName) override;
    // A job the spooler no longer holds has been handed to the printer: the
    // spooler keeps no record of what the printer did with it.
    std::vector<JobStatus> StatusOf(const std::vector<QueuedJob>& jobs) override;
};

// The system's text for an error code, with the code.
std::string SystemErrorText(unsigned long code);

}  // namespace driftsort
