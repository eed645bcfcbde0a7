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
// written and '#' ones only when not zero. Rounds as the platform's
// automation number format does: the double's decimal value to 15
// significant digits, then to the pattern's decimals, each time a half away
// from zero (-8.25 gives -8.3, 16.049999999999955 gives 16.1). A negative
// value that shows as zero keeps its minus ("-0.0"). "INF" or "-INF" for an
// infinity, nullopt for NaN. Throws std::invalid_argument for any other pattern.
std::optional<std::string> FormatNumber(double value, std::string_view pattern);

// Adds what the query texts use and SQLite lacks: iif(condition, then, else)
// and format(value, pattern). Both give NULL for a NULL value. Returns the
// SQLite result code.
int RegisterJetFunctions(sqlite3* db);

}  // namespace driftsort
