#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "reports/Workbook.h"
#include "reports/excel/Automation.h"
#include "reports/excel/ExcelSpreadsheets.h"
#include "reports/excel/ServerProcess.h"

namespace driftsort {

class Log;

// The first sheet of the first workbook of an Excel started for it alone.
class ExcelWorkbook final : public Workbook {
public:
    // Throws SpreadsheetError.
    ExcelWorkbook(const std::filesystem::path& file, std::chrono::steady_clock::time_point deadline,
                  const ExcelOptions& options, Log& log);
    ~ExcelWorkbook() override;

    std::string FirstSheetName() override;
    bool FirstSheetProtected() override;
    void UnprotectFirstSheet(const std::string& password) override;
    void ProtectFirstSheet(const std::string& password) override;
    void SetText(int row, int column, const std::string& text) override;
    void SetBlock(int row, int column, const ReportBlock& block) override;
    bool Modified() override;
    void Save() override;
    void Close() override;

private:
    template <typename F>
    auto Call(const std::string& doing, F&& f) -> decltype(f());
    std::string Explain(const std::string& what) const;
    Dispatch ActiveBook() const;
    void Release();

    Apartment apartment_;  // first made, last gone: every reference below lives in it
    std::chrono::steady_clock::time_point deadline_;
    ExcelOptions options_;
    Log& log_;
    std::unique_ptr<ServerProcess> server_;
    Dispatch application_;
    Dispatch book_;
    Dispatch sheet_;
    bool closed_ = false;
};

// "C3:E770" for the block of rows x columns whose first cell is (row, column).
std::string RangeAddress(int row, int column, int rows, int columns);

}  // namespace driftsort
