#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace driftsort {

// A 32-bit signed integer: decimal with an optional sign, or hexadecimal with
// a "$" or "0x" prefix. Surrounding blanks are not accepted (callers trim).
std::optional<std::int32_t> ParseInteger(std::string_view text);

// A decimal number with a point as separator and an optional exponent;
// surrounding blanks are allowed. No hexadecimal, inf or nan.
std::optional<double> ParseDecimal(std::string_view text);

std::string Trim(std::string_view text);

// The one case fold of the program. ASCII letters only: names in files, in
// query texts and on the channel are compared the way the Windows APIs did,
// which leave other characters alone.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace driftsort
