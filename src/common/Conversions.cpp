/*
 * Turns text into numbers, trims it and compares it, independently of the locale. Both number
 * parsers check the form themselves, leave the arithmetic to std::from_chars and demand that it
 * used the whole text, so the result is a complete number or nullopt. The case functions all rest
 * on the AsciiLower for one character.
 */
#include "common/Conversions.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace driftsort {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// All of digits as an unsigned number in base; nullopt for junk or overflow.
std::optional<std::uint64_t> ParseMagnitude(std::string_view digits, int base)
{
    // from_chars would accept a sign here; the caller has taken it already.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
    // Stopping short of the end means junk, as in "12a"; the error code reports a value beyond 64
    // bits.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text)
{
    const char sign = !text.empty() && (text.front() == '-' || text.front() == '+') ? text.front() : '\0';
    if (sign != '\0') text.remove_prefix(1);
    const bool negative = sign == '-';

    std::optional<std::uint64_t> magnitude;
    // The magnitude is compared in 64 bits before narrowing, so -2147483648 is accepted while
    // 2147483648 is not.
    std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    if (text.starts_with('$') || text.starts_with("0x") || text.starts_with("0X")) {
        // Only a minus may precede a hex prefix, and hex never reaches INT32_MIN.
        if (sign == '+') return std::nullopt;
        text.remove_prefix(text.front() == '$' ? 1 : 2);
        // "$FF" gives 255 and "-0x10" gives -16; a prefix without digits fails as an empty
        // magnitude.
        magnitude = ParseMagnitude(text, 16);
        limit = 2147483647ULL;
    } else {
        // Also turns away a second sign, as in "--5", and blanks after the sign.
        if (text.empty() || !IsDigit(text.front())) return std::nullopt;
        magnitude = ParseMagnitude(text, 10);
    }
    if (!magnitude || *magnitude > limit) return std::nullopt;
    // Negated while still wide, because 2147483648 does not fit a positive 32-bit integer.
    const auto wide = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -wide : wide);
}

std::optional<double> ParseDecimal(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);

    // Checked by hand so that from_chars never sees inf, nan or hex forms.
    std::size_t p = 0;
    // Moves p past a run of digits and returns its length, which may be 0.
    const auto digitsHere = [&] {
        const std::size_t start = p;
        while (p < text.size() && IsDigit(text[p]))
            ++p;
        return p - start;
    };
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    // from_chars does not take a leading plus, so it gets the number without its sign, which is
    // put back at the end.
    const std::size_t numberStart = p;
    std::size_t mantissaDigits = digitsHere();
    if (p < text.size() && text[p] == '.') {
        ++p;
        mantissaDigits += digitsHere();
    }
    // Digits on either side of the point will do: "5." and ".5" pass, "." and "e3" do not.
    if (mantissaDigits == 0) return std::nullopt;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
        if (digitsHere() == 0) return std::nullopt;
    }
    if (p != text.size()) return std::nullopt;

    double value = 0;
    const char* first = text.data() + numberStart;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // A number too large for a double, such as "1e999", gives nullopt and not infinity.
    if (ec != std::errc{} || ptr != last || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::string Trim(std::string_view text)
{
    // Control characters and NUL count as blank too. The cast keeps bytes above 127, negative
    // where char is signed, from being trimmed.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Multi-byte UTF-8 characters pass unchanged, as none of their bytes lies in A to Z.
std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // Folding never changes the length, so texts of different sizes cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

}  // namespace driftsort
