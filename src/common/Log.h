#pragma once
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

// Keeps the entries; for tests and for tools that print them later. Other
// threads may write while one reads.
class MemoryLog final : public Log {
public:
    struct Entry {
        LogLevel level;
        std::string unit;
        std::string message;
    };
    MemoryLog() = default;
    MemoryLog& operator=(MemoryLog&& other);  // takes the other's entries
    void Write(LogLevel level, std::string_view unit, std::string_view message) override;
    std::vector<Entry> Entries() const;
    bool Contains(std::string_view unit, std::string_view fragment) const;

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

const char* LevelName(LogLevel level);

}  // namespace driftsort
