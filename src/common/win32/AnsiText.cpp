/*
 * Converts text between UTF-8, UTF-16 and the system code page. The Windows calls convert only to
 * or from wide characters, so UTF-8 and ANSI meet by way of UTF-16. Both helpers call the API
 * twice, first for the length and then to fill the buffer.
 */
#include "common/win32/AnsiText.h"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

namespace driftsort {

namespace {

std::wstring Wide(UINT codePage, std::string_view text)
{
    // The API treats a zero length as an error, so empty text returns early.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Narrow(UINT codePage, std::wstring_view text)
{
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::string AnsiFromUtf8(std::string_view utf8) { return Narrow(CP_ACP, Wide(CP_UTF8, utf8)); }
std::string Utf8FromAnsi(std::string_view ansi) { return Narrow(CP_UTF8, Wide(CP_ACP, ansi)); }
std::wstring WideFromUtf8(std::string_view utf8) { return Wide(CP_UTF8, utf8); }
std::string Utf8FromWide(std::wstring_view wide) { return Narrow(CP_UTF8, wide); }

std::vector<std::string> Utf8Arguments()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 1; argv && i < argc; ++i)
        args.push_back(Utf8FromWide(argv[i]));
    // The array and its strings are one block, freed once after the copies are made.
    LocalFree(argv);
    return args;
}

}  // namespace driftsort
