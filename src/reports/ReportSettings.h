#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace driftsort {

// The [report] section of installation.ini:
//   Office=   the office program to start (default: Debian's LibreOffice)
//   Profile=  its private profile folder (default: office-profile in the installation)
//   Deadline= seconds a report may take before the office is ended (default 120)
struct ReportSettings {
    std::filesystem::path office;
    std::filesystem::path profile;
    std::chrono::seconds deadline{120};
    std::vector<std::string> warnings;  // for the log
};

inline constexpr const char* DefaultOffice = "/usr/lib/libreoffice/program/soffice.bin";
inline constexpr const char* DefaultProfileFolder = "office-profile";
inline constexpr int DefaultDeadlineSeconds = 120;

ReportSettings LoadReportSettings(const std::filesystem::path& exeFolder);

}  // namespace driftsort
