#pragma once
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

const char* LevelName(LogLevel level);

}  // namespace driftsort
