// The list syntax of ddd and sss: any text splits; quoting every entry and
// joining them again gives the same list back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "common/DelimitedList.h"

namespace {

using driftsort::SplitDelimited;
using driftsort::SplitLines;

// An inner quote is doubled, so an entry holding a comma or a quote stays one entry: a",b is
// written as "a"",b". An empty list gives an empty text, while a list of one empty entry gives a
// pair of quotes, which keeps the two apart.
std::string QuotedJoin(const std::vector<std::string>& list)
{
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        out += '"';
        for (char c : list[i])
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        out += '"';
    }
    return out;
}

// Entries without blanks, commas or a leading quote need no quotes.
bool Plain(const std::string& entry)
{
    // An empty entry would leave nothing to read back in the unquoted join.
    if (entry.empty() || entry.front() == '"') return false;
    // The cast keeps bytes from 128 up out of the blanks where char is signed and they would be
    // negative.
    for (char c : entry)
        if (static_cast<unsigned char>(c) <= 32 || c == ',') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = driftsort::fuzz::AsText(data, size);
    const std::string_view host = text.substr(0, text.find('\0'));

    const std::vector<std::string> list = SplitDelimited(text);
    FUZZ_CHECK(SplitDelimited(host) == list);  // a NUL ends the text
    std::size_t bytes = 0;
    for (const auto& entry : list) {
        FUZZ_CHECK(entry.find('\0') == std::string::npos);
        bytes += entry.size();
    }
    FUZZ_CHECK(bytes <= host.size());
    // Each separator takes at least one byte, so two bytes such as ,, can give three entries at
    // most.
    FUZZ_CHECK(list.size() <= host.size() + 1);

    FUZZ_CHECK(SplitDelimited(QuotedJoin(list)) == list);
    bool plain = !list.empty();
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        plain = plain && Plain(list[i]);
        joined += (i > 0 ? "," : "") + list[i];
    }
    if (plain) FUZZ_CHECK(SplitDelimited(joined) == list);

    const std::vector<std::string> lines = SplitLines(text);
    std::string relined;
    for (const auto& line : lines) {
        // The length 3 keeps the NUL in the set.
        FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
        relined += line + "\n";
    }
    FUZZ_CHECK(SplitLines(relined) == lines);
    return 0;
}
