#pragma once
#include <filesystem>

namespace driftsort {

struct OfficeOptions {
    std::filesystem::path program;  // soffice.bin, or a program that stands in for it
    std::filesystem::path profile;  // private and persistent: never the user's
};

// The keys of installation.ini's [report] section that choose the office:
//   Office=   the office program to start (default: Debian's LibreOffice)
//   Profile=  its private profile folder, beside the program unless absolute
inline constexpr const char* DefaultOffice = "/usr/lib/libreoffice/program/soffice.bin";
inline constexpr const char* DefaultProfileFolder = "office-profile";

OfficeOptions LoadOfficeOptions(const std::filesystem::path& exeFolder);

}  // namespace driftsort
