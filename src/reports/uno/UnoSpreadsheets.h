#pragma once
#include "reports/Workbook.h"
#include "reports/uno/OfficeSession.h"

namespace driftsort {

// LibreOffice Calc through UNO: a headless office of our own per workbook.
class UnoSpreadsheets final : public Spreadsheets {
public:
    explicit UnoSpreadsheets(OfficeOptions options) : options_(std::move(options)) {}
    std::unique_ptr<Workbook> Open(const std::filesystem::path& file,
                                   std::chrono::steady_clock::time_point deadline) override;

private:
    OfficeOptions options_;
};

}  // namespace driftsort
