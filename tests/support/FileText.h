#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace driftsort::test {

// A file's bytes as they are on the disk; empty when it cannot be read.
inline std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace driftsort::test
