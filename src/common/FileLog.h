#pragma once
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include "common/Log.h"

namespace driftsort {

// stderr plus a file that is rotated once it passes maxBytes, so a station
// that runs for months never fills its disk.
class FileLog final : public Log {
public:
    FileLog(std::filesystem::path file, std::size_t maxBytes = 1024 * 1024, bool toStderr = true);
    void Write(LogLevel level, std::string_view unit, std::string_view message) override;

private:
    void RotateIfNeeded();
    std::filesystem::path file_;
    std::size_t maxBytes_;
    bool toStderr_;
    std::ofstream out_;
    std::mutex mutex_;
};

}  // namespace driftsort
