#pragma once
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace driftsort {

// No printer to print on, or one that refused or broke off a job.
struct PrintError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The part of the sheet the printer can print on, in device units.
struct PrintableArea {
    int width = 0;
    int height = 0;
    int unitsPerInch = 0;  // vertically
};

// A job that a printer's queue took, as the print system numbers it; id 0
// when the job cannot be followed there.
struct QueuedJob {
    std::string printer;
    int id = 0;
};

// Where a queued job stands. Waiting and Stopped jobs are still in the queue;
// a Stopped one does not print until someone acts (a stopped or paused
// queue, a held job). Unreachable: the print system did not answer.
struct JobStatus {
    enum State { Waiting, Stopped, Printed, Failed, Unreachable };
    State state = Waiting;
    // The print system's words, for the log; for Printed, what it knows
    // when that is less than the sheet coming out.
    std::string reason;
};

// One document, drawn the way a printer canvas draws: coordinates in device
// units from the top left of the printable area, text placed by its top.
class PrintJob {
public:
    virtual ~PrintJob() = default;  // a job that was not ended is aborted
    virtual PrintableArea Area() = 0;
    virtual void SetFont(const std::string& name, int points) = 0;
    virtual int TextHeight(const std::string& text) = 0;
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    virtual void NewPage() = 0;
    virtual void End() = 0;    // sends the job; throws PrintError when it is refused
    virtual void Abort() = 0;  // nothing of the job is printed
    // After End: the job in the printer's queue.
    virtual QueuedJob Queued() const { return {}; }
};

// The default printer of the platform.
class PrintService {
public:
    virtual ~PrintService() = default;
    // A job on the default printer; throws PrintError when there is none or
    // it cannot take a job.
    virtual std::unique_ptr<PrintJob> BeginPrinterJob(const std::string& documentName) = 0;
    // Where each of the jobs stands now, in the same order. Called from a
    // thread of its own while other jobs may be made.
    virtual std::vector<JobStatus> StatusOf(const std::vector<QueuedJob>& jobs) = 0;
};

// The printed lists' copies: the same drawing into a PDF file.
class ListCopyWriter {
public:
    virtual ~ListCopyWriter() = default;
    // A job that creates the PDF file; throws PrintError when it cannot.
    virtual std::unique_ptr<PrintJob> BeginFileJob(const std::filesystem::path& pdf,
                                                   const std::string& documentName) = 0;
};

}  // namespace driftsort
