#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace driftsort {

// One cell of a dataset: empty (null), integer, real or text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The text a field shows: empty for null, the text of a number for numbers.
std::string ValueText(const Value& v);

}  // namespace driftsort
