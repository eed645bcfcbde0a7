#pragma once
#include "reports/PrintJob.h"
#include "reports/Workbook.h"

namespace driftsort {

class OutputModuleLoader;

// The spreadsheet program of a module, opened at the first report. A module
// that cannot be opened fails that report (SpreadsheetError), nothing else.
class ModuleSpreadsheets final : public Spreadsheets {
public:
    explicit ModuleSpreadsheets(OutputModuleLoader& module) : module_(module) {}
    std::unique_ptr<Workbook> Open(const std::filesystem::path& file,
                                   std::chrono::steady_clock::time_point deadline) override;

private:
    OutputModuleLoader& module_;
};

// The printer and the list copies of a module, opened at the first list. A
// module that cannot be opened fails that job (PrintError), nothing else.
class ModulePrinting final : public PrintService, public ListCopyWriter {
public:
    explicit ModulePrinting(OutputModuleLoader& module) : module_(module) {}
    std::unique_ptr<PrintJob> BeginPrinterJob(const std::string& documentName) override;
    std::vector<JobStatus> StatusOf(const std::vector<QueuedJob>& jobs) override;
    std::unique_ptr<PrintJob> BeginFileJob(const std::filesystem::path& pdf, const std::string& documentName) override;

private:
    OutputModuleLoader& module_;
};

}  // namespace driftsort
