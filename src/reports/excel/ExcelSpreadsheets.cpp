/*
 * Each Open starts a separate ExcelWorkbook with the stored options and log; failures in its
 * constructor reach the caller.
 */
#include "reports/excel/ExcelSpreadsheets.h"

#include "reports/excel/ExcelWorkbook.h"

namespace driftsort {

std::unique_ptr<Workbook> ExcelSpreadsheets::Open(const std::filesystem::path& file,
                                                  std::chrono::steady_clock::time_point deadline)
{
    return std::make_unique<ExcelWorkbook>(file, deadline, options_, log_);
}

}  // namespace driftsort
