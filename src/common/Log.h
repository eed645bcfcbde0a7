#pragma once
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace driftsort {

enum class LogLevel { Info, Warning, Error };

// Failures are contained where they happen; this is where they are written
// down, with the unit of work that failed, so a failed command can be told
// from a done one.
class Log {
public:
    virtual ~Log() = default;
    virtual void Write(LogLevel level, std::string_view unit, std::string_view message) = 0;

    void Info(std::string_view unit, std::string_view message) { Write(LogLevel::Info, unit, message); }
    void Warning(std::string_view unit, std::string_view message) { Write(LogLevel::Warning, unit, message); }
    void Error(std::string_view unit, std::string_view message) { Write(LogLevel::Error, unit, message); }
};

class NullLog final : public Log {
public:
    void Write(LogLevel, std::string_view, std::string_view) override {}
};

// Keeps the entries; for tests and for tools that print them later.
class MemoryLog final : public Log {
public:
    struct Entry {
        LogLevel level;
        std::string unit;
        std::string message;
    };
    void Write(LogLevel level, std::string_view unit, std::string_view message) override;
    const std::vector<Entry>& Entries() const { return entries_; }
    bool Contains(std::string_view unit, std::string_view fragment) const;

private:
    std::vector<Entry> entries_;
};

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

const char* LevelName(LogLevel level);

}  // namespace driftsort
