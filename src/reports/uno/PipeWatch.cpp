/*
 * Tells when a socket file appears, through an inotify watch on its folder. The descriptor lets a
 * caller sleep in poll(); Appeared() then drains the queued events and remembers a match.
 */
#include "reports/uno/PipeWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reports/Workbook.h"

namespace driftsort {

PipeWatch::PipeWatch(const std::filesystem::path& socket)
    : socket_(socket), name_(socket.filename().string()), fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
{
    const auto folder = socket.parent_path();
    if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        const int e = errno;
        if (fd_ >= 0) close(fd_);
        throw SpreadsheetError("cannot watch " + folder.string() + " for the office's pipe: " + std::strerror(e));
    }
}

PipeWatch::~PipeWatch() { close(fd_); }

bool PipeWatch::Appeared()
{
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    // The descriptor does not block, so an empty queue makes read fail and ends the loop.
    while (!appeared_ && (n = read(fd_, buffer, sizeof buffer)) > 0) {
        for (const char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len && name_ == event->name) appeared_ = true;
            // Events vary in length: len counts the name with its padding, and is 0 without a
            // name.
            p += sizeof(inotify_event) + event->len;
        }
    }
    // An overflowed queue loses events: the folder itself then says.
    if (!appeared_) {
        // This also finds a socket made before the watch began.
        std::error_code ec;
        appeared_ = std::filesystem::exists(socket_, ec);
    }
    return appeared_;
}

}  // namespace driftsort
