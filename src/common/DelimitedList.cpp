#include "common/DelimitedList.h"

namespace driftsort {

namespace {

bool IsBlank(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// The text as the host sees it: a NUL ends it.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Removes the last character without splitting a UTF-8 sequence.
void DropLastCharacter(std::string& s)
{
    if (s.empty()) return;
    std::size_t n = s.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    // A run of continuation bytes without a lead byte is not one character.
    if ((static_cast<unsigned char>(s[n]) & 0xC0) != 0xC0 && n != s.size() - 1) n = s.size() - 1;
    s.resize(n);
}

// p is at the opening quote; leaves p after the closing quote.
std::string ExtractQuoted(std::string_view text, std::size_t& p)
{
    std::string out;
    ++p;
    while (p < text.size()) {
        const char c = text[p++];
        if (c != '"') {
            out += c;
            continue;
        }
        if (p < text.size() && text[p] == '"') {
            out += '"';
            ++p;
            continue;
        }
        return out;
    }
    // Unterminated: the host drops the last character of the rest.
    DropLastCharacter(out);
    return out;
}

}  // namespace

std::vector<std::string> SplitDelimited(std::string_view input)
{
    const std::string_view text = UpToNul(input);
    std::vector<std::string> out;
    std::size_t p = 0;
    const auto skipBlanks = [&] {
        while (p < text.size() && IsBlank(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < text.size()) {
        if (text[p] == '"') {
            out.push_back(ExtractQuoted(text, p));
        } else {
            const std::size_t start = p;
            while (p < text.size() && static_cast<unsigned char>(text[p]) > 32 && text[p] != ',')
                ++p;
            out.emplace_back(text.substr(start, p - start));
        }
        skipBlanks();
        if (p < text.size() && text[p] == ',') {
            if (p + 1 == text.size()) out.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return out;
}

std::vector<std::string> SplitLines(std::string_view input)
{
    const std::string_view text = UpToNul(input);
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t start = p;
        while (p < text.size() && text[p] != '\r' && text[p] != '\n')
            ++p;
        out.emplace_back(text.substr(start, p - start));
        if (p < text.size() && text[p] == '\r') ++p;
        if (p < text.size() && text[p] == '\n') ++p;
    }
    return out;
}

}  // namespace driftsort
