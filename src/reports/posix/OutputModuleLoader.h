#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "reports/OutputModule.h"

namespace driftsort {

class Log;

// The module files, in a folder beside the program (a folder of their own:
// shared objects straight in /usr/lib/<package> would have the Debian package
// run ldconfig for nothing).
inline constexpr const char* OutputModulesFolder = "modules";
inline constexpr const char* OfficeModuleFile = "driftsort-office.so";
inline constexpr const char* PrintModuleFile = "driftsort-print.so";

struct ModuleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An output module (a shared object) opened on first use, so that the
// program's start and its memory at rest do not pay for the libraries behind
// it. Once opened it stays for the life of the process: the office's runtime
// and Qt's print support do not survive being unloaded.
class OutputModuleLoader {
public:
    // installationFolder and log are handed to the module.
    OutputModuleLoader(std::filesystem::path file, std::filesystem::path installationFolder, Log& log);
    ~OutputModuleLoader();  // ends the module's object, never unloads the module
    OutputModuleLoader(const OutputModuleLoader&) = delete;
    OutputModuleLoader& operator=(const OutputModuleLoader&) = delete;

    // Opens the module on the first call, and again after a failed one; any
    // thread. Throws ModuleError naming the file and the reason.
    OutputModule& Get();
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
    OutputModuleContext context_;
    Log& log_;
    std::mutex mutex_;
    std::unique_ptr<OutputModule> module_;
};

}  // namespace driftsort
