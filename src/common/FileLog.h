#pragma once
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include "common/Log.h"

namespace driftsort {

// stderr plus a file, for its owner only, that is rotated before it would
// pass maxBytes, so a station that runs for months never fills its disk.
// Messages are written as LogSafeText makes them.
class FileLog final : public Log {
public:
    FileLog(std::filesystem::path file, std::size_t maxBytes = 1024 * 1024, bool toStderr = true);
    void Write(LogLevel level, std::string_view unit, std::string_view message) override;

private:
    void Open(std::ios::openmode mode);
    void RotateIfNeeded(std::size_t adding);
    std::filesystem::path file_;
    std::size_t maxBytes_;
    bool toStderr_;
    std::ofstream out_;
    std::mutex mutex_;
};

}  // namespace driftsort
