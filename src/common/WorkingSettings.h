#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "common/WorkingParameters.h"

namespace driftsort {

// Takes section WORKING of abc.ini into params, key by key: a to d are
// integers with their defaults, e a decimal number held as its absolute value.
// A missing file changes nothing. An e that is not a number is named in
// errors and leaves DiffLimit as it was.
void ApplyWorkingSettings(const std::filesystem::path& abcIni, WorkingParameters& params,
                          std::vector<std::string>& errors);

}  // namespace driftsort
