#pragma once
#include "reports/PrintJob.h"
#include "reports/qtprint/SongFaces.h"

namespace driftsort {

class Log;

// Jobs on the CUPS default destination through Qt Print Support, and PDF
// copies through QPdfWriter. Needs a QGuiApplication. Keep one factory for
// the life of the program: it logs each face mapping once.
class QtPrintJobs final : public PrintService, public ListCopyWriter {
public:
    explicit QtPrintJobs(Log& log) : faces_(log) {}
    std::unique_ptr<PrintJob> BeginPrinterJob(const std::string& documentName) override;
    // Through the server's job and printer attributes.
    std::vector<JobStatus> StatusOf(const std::vector<QueuedJob>& jobs) override;
    std::unique_ptr<PrintJob> BeginFileJob(const std::filesystem::path& pdf, const std::string& documentName) override;

private:
    SongFaces faces_;
};

}  // namespace driftsort
