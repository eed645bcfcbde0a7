#pragma once
#include <string>

#include "store/Value.h"

namespace driftsort {

// How a column stores what is assigned to it, from its declared type by
// SQLite's affinity rules (NUMERIC and REAL columns both take numbers).
enum class Affinity { Integer, Real, Text };

Affinity AffinityOf(const std::string& declaredType);

// The value a field of that affinity takes for text: integers by
// ParseInteger, numbers by ParseDecimal. Throws ConversionError, naming
// field, for an empty text or one that does not convert.
Value ConvertFieldText(Affinity affinity, const std::string& field, const std::string& text);

}  // namespace driftsort
