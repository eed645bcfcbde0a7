#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace driftsort {

// The core's texts are UTF-8; Windows' ANSI functions and CF_TEXT speak the
// system code page (CP_ACP). Characters the code page lacks become its
// default character.
std::string AnsiFromUtf8(std::string_view utf8);
std::string Utf8FromAnsi(std::string_view ansi);
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
// The command line after the program name, as UTF-8 whatever the code page.
std::vector<std::string> Utf8Arguments();

}  // namespace driftsort
