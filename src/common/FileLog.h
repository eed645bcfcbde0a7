#pragma once
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include "common/Log.h"

namespace driftsort {

class Clock;

// stderr plus a file, for its owner only, that is rotated before it would
// pass maxBytes, so a station that runs for months never fills its disk.
// Messages are written as LogSafeText makes them.
class FileLog final : public Log {
public:
    // Entries are stamped with the clock's time, as folder and file names are.
    FileLog(std::filesystem::path file, const Clock& clock, std::size_t maxBytes = 1024 * 1024, bool toStderr = true);
    void Write(LogLevel level, std::string_view unit, std::string_view message) override;

private:
    void Open(std::ios::openmode mode);
    void RotateIfNeeded(std::size_t adding);
    std::filesystem::path file_;
    const Clock& clock_;
    std::size_t maxBytes_;
    bool toStderr_;
    std::ofstream out_;
    std::mutex mutex_;
};

}  // namespace driftsort
