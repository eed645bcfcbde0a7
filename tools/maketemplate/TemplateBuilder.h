#pragma once
#include <chrono>
#include <filesystem>
#include <string>

#include "reports/uno/OfficeSession.h"

namespace driftsort {

// Builds the report template through the office and stores it as Excel 97
// at file (which must not exist yet). Throws SpreadsheetError.
void BuildTemplate(const OfficeOptions& office, const std::filesystem::path& file, const std::string& DataPassword,
                   std::chrono::steady_clock::time_point deadline);

}  // namespace driftsort
