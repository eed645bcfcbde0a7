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
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(unit), std::string(message)});
}

MemoryLog& MemoryLog::operator=(MemoryLog&& other)
{
    auto taken = other.Entries();
    std::lock_guard lock(mutex_);
    entries_ = std::move(taken);
    return *this;
}

std::vector<MemoryLog::Entry> MemoryLog::Entries() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

bool MemoryLog::Contains(std::string_view unit, std::string_view fragment) const
{
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.unit.find(unit) != std::string::npos && e.message.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace driftsort
