/*
 * Formats a double by rounding it once to 15 significant digits in scientific form, then taking
 * digits and exponent apart and laying them out as a plain decimal or with an exponent. NaN,
 * infinities and zero are answered before that.
 */
#include "common/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace driftsort {

std::string NumberText(double value)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";  // also -0.0, which the host never shows with a sign

    // Rounding first and deciding the layout on the rounded digits handles a
    // carry into a new digit (9.999999999999999 -> 10).
    char buf[64];
    // 14 digits after the point plus the one before it make 15; the sign is left out here and
    // added to the result later.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    if (ec != std::errc{}) return "NAN";
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // d.ddddddddddddddde[+-]x
    const std::size_t ePos = sci.find('e');

    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    int exponent = 0;
    std::string_view expText = sci.substr(ePos + 1);
    const bool negativeExp = expText.front() == '-';
    // from_chars does not accept a plus sign, so the sign is removed and applied separately.
    expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    if (negativeExp) exponent = -exponent;

    std::string out = value < 0 ? "-" : "";
    // 0.00001 has exponent -5 and stays plain, 0.000001 becomes 1E-6, and 1 followed by 15 zeros
    // becomes 1E15.
    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += "0.";
        // For 0.0012 the digits are 12 and the exponent -3, so two zeros follow the point.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        // 1200 has digits 12 and four integer places, so the two stripped zeros return; 12.5 has
        // digits 125 and is split after two.
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, intDigits);
            out += '.';
            out.append(digits, intDigits);
        }
    }
    return out;
}

}  // namespace driftsort
