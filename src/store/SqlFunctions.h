#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace driftsort {

// Jet's Format for digit patterns: '0' and '#' placeholders with an optional
// decimal part ("0.0", "#0.00#", "0"). Before the point, each '0' is a digit
// always written; after it, up to the last '0' the decimals are always
// written and '#' ones only when not zero. Rounds the binary value to the
// nearest (an exact half goes to the even digit); a result that shows only
// zeros has no minus sign. "INF" or "-INF" for an infinity, nullopt for NaN.
// Throws std::invalid_argument for any other pattern.
std::optional<std::string> FormatNumber(double value, std::string_view pattern);

// Adds what the query texts use and SQLite lacks: iif(condition, then, else)
// and format(value, pattern). Both give NULL for a NULL value. Returns the
// SQLite result code.
int RegisterJetFunctions(sqlite3* db);

}  // namespace driftsort
