#pragma once
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace driftsort {

// No printer to print on, or one that refused or broke off a job.
struct PrintError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One document, drawn the way a printer canvas draws: coordinates in device
// units from the top left of the printable area, text placed by its top.
class PrintJob {
public:
    virtual ~PrintJob() = default;  // a job that was not ended is aborted
    virtual void SetFont(const std::string& name, int points) = 0;
    virtual int TextHeight(const std::string& text) = 0;
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    virtual void NewPage() = 0;
    virtual void End() = 0;    // sends the job; throws PrintError when it is refused
    virtual void Abort() = 0;  // nothing of the job is printed
};

// The default printer of the platform.
class PrintService {
public:
    virtual ~PrintService() = default;
    // A job on the default printer; throws PrintError when there is none or
    // it cannot take a job.
    virtual std::unique_ptr<PrintJob> BeginPrinterJob(const std::string& documentName) = 0;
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
