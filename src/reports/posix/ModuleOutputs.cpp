/*
 * Forwards each spreadsheet and print call to the output module behind a loader. From gets the
 * module, which opens it on the first call, asks it for the wanted output through a pointer to
 * member, and turns a missing module or output into the error type of the interface that was
 * called. Nothing is kept here between calls, so a call after a failed load tries the module
 * again.
 */
#include "reports/posix/ModuleOutputs.h"

#include "common/PathText.h"
#include "reports/posix/OutputModuleLoader.h"

namespace driftsort {

namespace {

// The module's output, or Error naming what is missing.
template <typename Error, typename Output>
Output& From(OutputModuleLoader& loader, Output* (OutputModule::*output)(), const char* what)
{
    Output* made = nullptr;
    // Only ModuleError is translated; what the output throws afterwards, in the call made on it,
    // is outside this try.
    try {
        made = (loader.Get().*output)();
    } catch (const ModuleError& e) {
        throw Error(e.what());
    }
    if (!made) throw Error("the module " + Utf8FromPath(loader.File()) + " has no " + what);
    return *made;
}

}  // namespace

std::unique_ptr<Workbook> ModuleSpreadsheets::Open(const std::filesystem::path& file,
                                                   std::chrono::steady_clock::time_point deadline)
{
    return From<SpreadsheetError>(module_, &OutputModule::Office, "spreadsheet program").Open(file, deadline);
}

std::unique_ptr<PrintJob> ModulePrinting::BeginPrinterJob(const std::string& documentName)
{
    return From<PrintError>(module_, &OutputModule::Printer, "printer").BeginPrinterJob(documentName);
}

std::vector<JobStatus> ModulePrinting::StatusOf(const std::vector<QueuedJob>& jobs)
{
    return From<PrintError>(module_, &OutputModule::Printer, "printer").StatusOf(jobs);
}

std::unique_ptr<PrintJob> ModulePrinting::BeginFileJob(const std::filesystem::path& pdf,
                                                       const std::string& documentName)
{
    return From<PrintError>(module_, &OutputModule::ListCopies, "list copies").BeginFileJob(pdf, documentName);
}

}  // namespace driftsort
