/*
 * Gives SQLite the two Jet functions iif and format. FormatNumber parses the digit pattern, prints
 * the absolute value with as many decimals as the pattern allows, then trims and pads that text
 * and puts the sign back last. The SQL callback for format sorts out the argument types and turns
 * the exception for an unsupported pattern into an SQL error. RegisterJetFunctions has to run on a
 * connection before a statement that uses either function is prepared there.
 */
#include "store/SqlFunctions.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstddef>

#include "common/Conversions.h"

namespace driftsort {

namespace {

constexpr std::size_t MaxDecimals = 15;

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
    // The largest double has 309 integer digits; with the point and 15 decimals that makes 325
    // characters, so the buffer holds any finite value.
    char buf[400];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, int(p.maxDecimals));
    if (ec != std::errc{}) return std::nullopt;
    std::string_view digits(buf, std::size_t(end - buf));
    const auto dot = digits.find('.');
    std::string integer(digits.substr(0, dot));
    std::string decimals(dot == std::string_view::npos ? std::string_view{} : digits.substr(dot + 1));

    // The rounding to maxDecimals is done by now, so only zeros go: 1.5 under "0.0##" is printed
    // as 1.500 and cut back to 1.5.
    while (decimals.size() > p.minDecimals && decimals.back() == '0')
        decimals.pop_back();
    const auto firstNonZero = integer.find_first_not_of('0');
    // All leading zeros go first and minInteger puts back what the pattern asks for: 0.5 becomes
    // ".5" under "#.0" and "0.5" under "0.0".
    integer.erase(0, firstNonZero == std::string::npos ? integer.size() : firstNonZero);
    if (integer.size() < p.minInteger) integer.insert(0, p.minInteger - integer.size(), '0');

    // Tested on the rounded digits, not on value: -0.04 under "0.0" gives "0.0", while -0.06 gives
    // "-0.1".
    const bool zero =
        integer.find_first_not_of('0') == std::string::npos && decimals.find_first_not_of('0') == std::string::npos;
    std::string out = (value < 0 && !zero) ? "-" : "";
    out += integer;
    // The point stays even when every decimal was trimmed: 3 under "0.#" gives "3.".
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
