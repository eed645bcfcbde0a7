/*
 * Cuts and re-cases an executable's file name into a service name and a title, and separately
 * escapes arbitrary bytes into a form a bus name accepts.
 */
#include "shell/ProgramNames.h"

#include "common/Conversions.h"

namespace driftsort {

std::string ServiceName(std::string_view exeFileName)
{
    return std::string(exeFileName.substr(0, exeFileName.find('.')));
}

std::string ApplicationTitle(std::string_view exeFileName)
{
    // TOOL.v2.exe is cut to TOOL and becomes Tool; an empty name must skip substr(1), which would
    // throw.
    const std::string name = ServiceName(exeFileName);
    return name.empty() ? name : name.substr(0, 1) + AsciiLower(name.substr(1));
}

std::string BusNameElement(std::string_view name)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        // 7-a becomes _37_2da: the leading digit is escaped, a later one would pass.
        if (alpha || (digit && i > 0)) {
            out += char(c);
        } else {
            out += '_';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace driftsort
