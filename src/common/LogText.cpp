/*
 * Turns arbitrary message text into bounded text without raw control characters. The main loop
 * alternates between a plain stretch, up to and including an opening quote, and the quoted run
 * after it, which is shortened on its own. The limit for a quoted run counts bytes before
 * escaping, the one for the whole message counts bytes after it.
 */
#include "common/LogText.h"

#include <algorithm>

namespace driftsort {

namespace {

const char Hex[] = "0123456789abcdef";

// Appends the bytes of text with each control byte escaped.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            // The two halves of the byte index the digits: 0x1b gives 1 and 11, hence \x1b.
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 15];
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080 ... U+009F: CSI and its kin in UTF-8.
            const auto d = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += Hex[d >> 4];
            out += Hex[d & 15];
        } else {
            out += char(c);
        }
    }
}

// The length of a cut that does not split a UTF-8 sequence.
std::size_t CutAt(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) return text.size();
    std::size_t n = limit;
    // text[n] is the first byte left out. If it continues a character, the cut moves back to that
    // character's lead byte, so the result may be shorter than the limit.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
        --n;
    return n;
}

void AppendCut(std::string& out, std::string_view text, std::size_t limit, bool quoted)
{
    const std::size_t n = CutAt(text, limit);
    AppendEscaped(out, text.substr(0, n));
    if (n == text.size()) {
        if (quoted) out += '"';
        return;
    }
    out += quoted ? "...\" (" : "... (";
    out += std::to_string(text.size()) + " bytes)";
}

}  // namespace

std::string LogSafeText(std::string_view message)
{
    std::string out;
    std::size_t i = 0;
    // Past the limit nothing more is kept, so the rest is not looked at.
    while (i < message.size() && out.size() <= MaxMessageBytes) {
        const std::size_t quote = message.find('"', i);
        const std::size_t plainEnd = quote == std::string_view::npos ? message.size() : quote + 1;
        // Escaping never shortens text, so one byte more than the limit is enough to trigger the
        // final cut.
        AppendEscaped(out, message.substr(i, std::min(plainEnd - i, MaxMessageBytes + 1)));
        if (quote == std::string_view::npos || out.size() > MaxMessageBytes) break;
        const std::size_t close = message.find('"', quote + 1);
        const std::size_t end = close == std::string_view::npos ? message.size() : close;
        AppendCut(out, message.substr(quote + 1, end - quote - 1), MaxQuotedBytes, close != std::string_view::npos);
        i = close == std::string_view::npos ? message.size() : close + 1;
    }
    if (out.size() > MaxMessageBytes) {
        out.resize(CutAt(out, MaxMessageBytes));
        out += "... (" + std::to_string(message.size()) + " bytes in all)";
    }
    return out;
}

}  // namespace driftsort
