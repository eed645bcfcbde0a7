// The pieces a batch goes through before it reaches the database: the poked
// ddd item, its list, the batch number and the readings converted for each
// column type. Integers and decimals are checked against simple references.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FuzzCheck.h"
#include "channel/ConversationItems.h"
#include "common/Conversions.h"
#include "common/DelimitedList.h"
#include "common/NumberText.h"
#include "store/FieldConversion.h"
#include "store/ResultsDataset.h"

namespace {

using namespace driftsort;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexDigit(char c)
{
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> ReferenceInteger(std::string_view s)
{
    char sign = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        sign = s[0];
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.starts_with('$') || s.starts_with("0x") || s.starts_with("0X")) {
        if (sign == '+') return std::nullopt;
        s.remove_prefix(s[0] == '$' ? 1 : 2);
        base = 16;
    }
    if (s.empty()) return std::nullopt;
    const std::int64_t limit = (sign == '-' && base == 10) ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (char c : s) {
        const int d = base == 16 ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
        if (d < 0) return std::nullopt;
        v = v * base + d;
        if (v > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(sign == '-' ? -v : v);
}

// [+-]? digits [. digits] [e [+-] digits], at least one mantissa digit.
bool DecimalForm(std::string_view s)
{
    std::size_t p = 0, digits = 0;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    while (p < s.size() && IsDigit(s[p]))
        ++p, ++digits;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && IsDigit(s[p]))
            ++p, ++digits;
    }
    if (digits == 0) return false;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
        const std::size_t start = p;
        while (p < s.size() && IsDigit(s[p]))
            ++p;
        if (p == start) return false;
    }
    return p == s.size();
}

std::string_view TrimSpaceTab(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

void CheckInteger(const std::string& text) { FUZZ_CHECK(ParseInteger(text) == ReferenceInteger(text)); }

void CheckDecimal(const std::string& text)
{
    const auto value = ParseDecimal(text);
    const std::string body(TrimSpaceTab(text));
    if (value) {
        FUZZ_CHECK(std::isfinite(*value));
        FUZZ_CHECK(DecimalForm(body));
        FUZZ_CHECK(*value == std::strtod(body.c_str(), nullptr));
    } else if (DecimalForm(body)) {
        // Rejected only when the number is out of range.
        errno = 0;
        const double reference = std::strtod(body.c_str(), nullptr);
        FUZZ_CHECK(errno == ERANGE || !std::isfinite(reference));
    }
}

// The text of a number has at most 15 significant digits and reads back as
// nearly the same number.
void CheckNumberText(double value)
{
    const std::string text = NumberText(value);
    if (!std::isfinite(value)) return;
    if (value == 0) {
        FUZZ_CHECK(text == "0");
        return;
    }
    std::size_t significant = 0;
    bool leading = true;
    for (char c : text.substr(0, text.find('E'))) {
        if (!IsDigit(c)) continue;
        leading = leading && c == '0';
        if (!leading) ++significant;
    }
    FUZZ_CHECK(significant >= 1 && significant <= 15);
    if (text.find('.') != std::string::npos && text.find('E') == std::string::npos)
        FUZZ_CHECK(text.back() != '0' && text.back() != '.');
    const auto back = ParseDecimal(text);
    // Rounding to 15 digits can carry the largest doubles past the range.
    if (std::fabs(value) < 1.7976931348623e308) {
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(std::fabs(*back - value) <= std::fabs(value) * 1e-14);
    }
}

void CheckField(Affinity affinity, const std::string& text)
{
    try {
        const Value v = ConvertFieldText(affinity, "a", text);
        const std::string trimmed = Trim(text);
        switch (affinity) {
        case Affinity::Text: FUZZ_CHECK(std::get<std::string>(v) == text); break;
        case Affinity::Integer: FUZZ_CHECK(std::get<std::int64_t>(v) == ParseInteger(trimmed).value()); break;
        case Affinity::Real: FUZZ_CHECK(std::get<double>(v) == ParseDecimal(trimmed).value()); break;
        }
    } catch (const ConversionError&) {
        FUZZ_CHECK(affinity != Affinity::Text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view poked = driftsort::fuzz::AsText(data, size);
    ConversationItems items;
    FUZZ_CHECK(items.Poke("ff", "ddd", "CF_TEXT", poked) == DdeResult::Processed);
    const std::vector<std::string> lines = SplitLines(poked);
    FUZZ_CHECK(items.Text("ddd") == (lines.empty() ? std::string() : lines.front()));

    const std::vector<std::string> D = SplitDelimited(items.Text("ddd"));
    // Entry 0 names the column, 1 the batch, 2 to 17 the readings.
    for (std::size_t i = 0; i < D.size() && i < 24; ++i) {
        CheckInteger(D[i]);
        CheckDecimal(D[i]);
        for (Affinity a : {Affinity::Integer, Affinity::Real, Affinity::Text})
            CheckField(a, D[i]);
        if (auto d = ParseDecimal(D[i])) CheckNumberText(*d);
    }
    if (D.size() > 1) {
        if (auto batch = ParseInteger(D[1])) {
            // The keys of a batch stay far inside 64 bits for every 32-bit batch number.
            const std::int64_t first = std::int64_t{*batch} * 16 - 15;
            FUZZ_CHECK(first + 15 == std::int64_t{*batch} * 16);
        }
    }
    // Raw bytes as a double, so the layout sees every value, not only parsed ones.
    if (size >= sizeof(double)) {
        double raw;
        __builtin_memcpy(&raw, data, sizeof raw);
        CheckNumberText(raw);
    }
    CheckInteger(std::string(poked));
    CheckDecimal(std::string(poked));
    return 0;
}
