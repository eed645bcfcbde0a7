/*
 * Names the log levels and implements the log that keeps its entries in memory, in the order they
 * were written.
 */
#include "common/Log.h"

namespace driftsort {

const char* LevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "?";
}

void MemoryLog::Write(LogLevel level, std::string_view unit, std::string_view message)
{
    entries_.push_back({level, std::string(unit), std::string(message)});
}

bool MemoryLog::Contains(std::string_view unit, std::string_view fragment) const
{
    // Both fragments must occur in the same entry; an empty one matches any text.
    for (const auto& e : entries_)
        if (e.unit.find(unit) != std::string::npos && e.message.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace driftsort
