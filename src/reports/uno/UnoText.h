/*
 * Converts between UTF-8 strings and the office's UTF-16 strings, and turns paths into file URLs.
 */
#pragma once
#include <rtl/ustring.hxx>

#include <filesystem>
#include <string>

namespace driftsort {

using rtl::OUString;

inline OUString Ou(const std::string& utf8)
{
    return OUString(utf8.data(), sal_Int32(utf8.size()), RTL_TEXTENCODING_UTF8);
}

// getStr() gives a C string, so the result ends at the first NUL in the text.
inline std::string Utf8(const OUString& text) { return rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr(); }

// file:///... with every byte outside the unreserved set escaped.
inline OUString FileUrl(const std::filesystem::path& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127: 0xE5 gives 14 and 5,
    // written %E5.
    for (unsigned char c : std::filesystem::absolute(path).lexically_normal().string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return Ou(url);
}

}  // namespace driftsort
