#pragma once
#include <string>
#include <string_view>

namespace driftsort {

// The core's texts are UTF-8; the window shows them through the W functions.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace driftsort
