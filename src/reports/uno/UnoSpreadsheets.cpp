#include "reports/uno/UnoSpreadsheets.h"

#include "reports/uno/OfficeLeftovers.h"
#include "reports/uno/UnoWorkbook.h"

namespace driftsort {

std::unique_ptr<Workbook> UnoSpreadsheets::Open(const std::filesystem::path& file,
                                                std::chrono::steady_clock::time_point deadline)
{
    // What an office killed at its last save left; the lock beside the file goes when it opens.
    RemoveSaveLeftovers(file.parent_path());
    RemoveStalePipes();
    return std::make_unique<UnoWorkbook>(std::make_unique<OfficeSession>(options_, deadline), file);
}

}  // namespace driftsort
