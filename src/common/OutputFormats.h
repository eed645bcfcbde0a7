#pragma once
#include <string>

namespace driftsort {

// A CSV field: quoted, with its quotes doubled, where it holds a comma, a
// quote or a line end.
std::string CsvField(const std::string& text);

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& text);

}  // namespace driftsort
