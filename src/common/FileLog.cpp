#include "common/FileLog.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>

#include "common/Clock.h"
#include "common/LogText.h"

namespace driftsort {

FileLog::FileLog(std::filesystem::path file, const Clock& clock, std::size_t maxBytes, bool toStderr)
    : file_(std::move(file)), clock_(clock), maxBytes_(maxBytes), toStderr_(toStderr)
{
    Open(std::ios::app);
}

void FileLog::Open(std::ios::openmode mode)
{
    out_.open(file_, mode | std::ios::binary);
    // What went wrong at a station is for its operator only.
    std::error_code ec;
    if (out_.is_open())
        std::filesystem::permissions(file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     ec);
}

void FileLog::RotateIfNeeded(std::size_t adding)
{
    std::error_code ec;
    auto size = std::filesystem::file_size(file_, ec);
    // An empty file is never rotated, so a line longer than the limit still gets written.
    if (ec || size == 0 || size + adding <= maxBytes_) return;
    out_.close();
    auto old = file_;
    // The suffix joins the name itself, and the next rotation replaces this older file.
    old += ".1";
    std::filesystem::rename(file_, old, ec);
    Open(std::ios::trunc);
}

void FileLog::Write(LogLevel level, std::string_view unit, std::string_view message)
{
    std::lock_guard lock(mutex_);
    const LocalTime t = clock_.Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string line =
        std::string(stamp) + " " + LevelName(level) + " [" + LogSafeText(unit) + "] " + LogSafeText(message) + "\n";
    if (toStderr_) {
        std::cerr << line;
        std::cerr.flush();
    }
    if (out_.is_open()) {
        RotateIfNeeded(line.size());
        out_ << line;
        out_.flush();
    }
}

}  // namespace driftsort
