#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace driftsort {

// The core's texts are UTF-8; a narrow path string is UTF-8 only on Linux.
// Every text that becomes a path, and every path that becomes a text, goes through here.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace driftsort
