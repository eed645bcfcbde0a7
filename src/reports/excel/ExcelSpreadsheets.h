#pragma once
#include <chrono>
#include <string>

#include "reports/Workbook.h"

namespace driftsort {

class Log;

struct ExcelOptions {
    std::wstring progId = L"Excel.Application";
    // How long the program may take to end by itself after Quit before it is ended.
    std::chrono::milliseconds quitGrace{10000};
};

// Microsoft Excel through late-bound automation: a program of its own, started
// for each workbook, invisible and silent. The calls run in a single-threaded
// apartment of the thread that opens the workbook, which must also close it.
class ExcelSpreadsheets final : public Spreadsheets {
public:
    explicit ExcelSpreadsheets(Log& log, ExcelOptions options = {}) : log_(log), options_(std::move(options)) {}
    std::unique_ptr<Workbook> Open(const std::filesystem::path& file,
                                   std::chrono::steady_clock::time_point deadline) override;

private:
    Log& log_;
    ExcelOptions options_;
};

}  // namespace driftsort
