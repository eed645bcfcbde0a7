#include "common/ReadableByOthers.h"

namespace driftsort {

// Windows grants access through the folder's access lists; the permission
// bits the runtime reports are made up from the read-only attribute and would
// call every file readable by all.
bool ReadableByOthers(const std::filesystem::path&) { return false; }

}  // namespace driftsort
