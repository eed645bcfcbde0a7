#include "store/SqlFunctions.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

#include "common/Conversions.h"

namespace driftsort {

namespace {

constexpr std::size_t MaxDecimals = 15;
constexpr long SignificantDigits = 15;

// Rounds the decimal 0.digits x 10^point to its first keep digits (keep
// counted from the first digit of digits), a half away from zero, and drops
// trailing zeros. A carry may add a digit in front (point grows).
void RoundDigits(std::string& digits, int& point, long keep)
{
    if (keep < 0) {
        digits.clear();
        point = 0;
        return;
    }
    if (std::size_t(keep) >= digits.size()) return;
    const bool up = digits[std::size_t(keep)] >= '5';
    digits.resize(std::size_t(keep));
    if (up) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            ++point;
        } else {
            ++digits[i - 1];
        }
    }
    const auto last = digits.find_last_not_of('0');
    digits.erase(last == std::string::npos ? 0 : last + 1);
    if (digits.empty()) point = 0;
}

struct Pattern {
    std::size_t minInteger = 0;
    std::size_t minDecimals = 0;
    std::size_t maxDecimals = 0;
    bool point = false;
};

Pattern ParsePattern(std::string_view text)
{
    Pattern p;
    const auto dot = text.find('.');
    const std::string_view integer = text.substr(0, dot);
    const std::string_view decimals = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    p.point = dot != std::string_view::npos;
    bool valid = !integer.empty() || !decimals.empty();
    for (char c : integer) {
        valid = valid && (c == '0' || c == '#');
        p.minInteger += c == '0';
    }
    for (std::size_t i = 0; i < decimals.size(); ++i) {
        valid = valid && (decimals[i] == '0' || decimals[i] == '#');
        // The last '0' decides, so a '#' before it is written as well: "0.0#0" gives minDecimals
        // 3.
        if (decimals[i] == '0') p.minDecimals = i + 1;
    }
    p.maxDecimals = decimals.size();
    // An empty pattern or a lone "." has no placeholder and is refused; a second point ends up in
    // decimals and fails the character check there.
    if (!valid || p.maxDecimals > MaxDecimals)
        throw std::invalid_argument("format pattern \"" + std::string(text) +
                                    "\" is not supported (digits 0 and #, an optional point and up to 15 decimals)");
    return p;
}

bool Truthy(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: return sqlite3_value_int64(v) != 0;
    default: return sqlite3_value_double(v) != 0.0;  // text reads as its leading number, as in CASE WHEN
    }
}

// A NULL condition picks the third argument. Both branches are evaluated before the call, unlike
// those of CASE.
void Iif(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_value(ctx, Truthy(argv[0]) ? argv[1] : argv[2]);
}

void Format(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    double value = 0;
    if (type == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        auto number = ParseDecimal(text ? text : "");
        if (!number) {
            sqlite3_result_value(ctx, argv[0]);  // a text that is no number is shown as it is
            return;
        }
        value = *number;
    } else {
        value = sqlite3_value_double(argv[0]);
    }
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    try {
        auto text = FormatNumber(value, pattern ? pattern : "");
        if (!text)
            sqlite3_result_null(ctx);
        else
            sqlite3_result_text(ctx, text->c_str(), int(text->size()), SQLITE_TRANSIENT);
    } catch (const std::invalid_argument& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

}  // namespace

std::optional<std::string> FormatNumber(double value, std::string_view patternText)
{
    const Pattern p = ParsePattern(patternText);
    // b-a of two readings near the largest double: an empty drift would leave
    // the row without a verdict, though its readings are far out of range.
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (std::isnan(value)) return std::nullopt;

    // The exact decimal value of the double: a double has at most 767
    // significant digits, so this precision prints every one of them.
    char buf[800];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 766);
    if (ec != std::errc{}) return std::nullopt;
    const std::string_view text(buf, std::size_t(end - buf));
    const auto e = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    std::string digits;  // the value is 0.digits times ten to the power point
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    int point = exponent + 1;
    const auto last = digits.find_last_not_of('0');
    digits.erase(last == std::string::npos ? 0 : last + 1);
    if (digits.empty()) point = 0;

    // Fifteen significant digits, then the pattern's decimals: each a half
    // rounded away from zero, as the platform's automation formats numbers.
    RoundDigits(digits, point, SignificantDigits);
    RoundDigits(digits, point, point + long(p.maxDecimals));

    std::string integer = point > 0 ? digits.substr(0, std::size_t(point)) : std::string();
    if (point > 0 && integer.size() < std::size_t(point)) integer.append(std::size_t(point) - integer.size(), '0');
    std::string decimals = point < 0 ? std::string(std::size_t(-point), '0') + digits
                                     : digits.substr(std::min(digits.size(), std::size_t(point)));
    if (decimals.size() < p.maxDecimals) decimals.append(p.maxDecimals - decimals.size(), '0');
    decimals.resize(p.maxDecimals);
    while (decimals.size() > p.minDecimals && decimals.back() == '0')
        decimals.pop_back();
    if (integer.size() < p.minInteger) integer.insert(0, p.minInteger - integer.size(), '0');

    // A negative value keeps its sign when it shows as zero ("-0.0"), as
    // there; only a negative zero has none.
    std::string out = value < 0 ? "-" : "";
    out += integer;
    if (p.point) out += '.' + decimals;
    return out;
}

int RegisterJetFunctions(sqlite3* db)
{
    // Both results depend on the arguments alone, which SQLITE_DETERMINISTIC requires.
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    const int rc = sqlite3_create_function(db, "iif", 3, flags, nullptr, Iif, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    return sqlite3_create_function(db, "format", 2, flags, nullptr, Format, nullptr, nullptr);
}

}  // namespace driftsort
