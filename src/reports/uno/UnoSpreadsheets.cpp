/*
 * Opens each workbook in an office session of its own, started first and then handed to the
 * workbook, which owns it.
 */
#include "reports/uno/UnoSpreadsheets.h"

#include "reports/uno/UnoWorkbook.h"

namespace driftsort {

std::unique_ptr<Workbook> UnoSpreadsheets::Open(const std::filesystem::path& file,
                                                std::chrono::steady_clock::time_point deadline)
{
    return std::make_unique<UnoWorkbook>(std::make_unique<OfficeSession>(options_, deadline), file);
}

}  // namespace driftsort
