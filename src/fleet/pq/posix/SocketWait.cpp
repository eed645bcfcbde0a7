#include <poll.h>

#include <cerrno>

#include "fleet/pq/SocketWait.h"

namespace driftsort {

SocketReady WaitForSocket(int socket, bool read, bool write, int milliseconds)
{
    pollfd fd{};
    fd.fd = socket;
    fd.events = short((read ? POLLIN : 0) | (write ? POLLOUT : 0));
    const int n = poll(&fd, 1, milliseconds);
    if (n < 0) return errno == EINTR ? SocketReady::None : SocketReady::Failed;
    if (n == 0) return SocketReady::None;
    if (fd.revents & (POLLIN | POLLERR | POLLHUP)) return SocketReady::Readable;
    if (fd.revents & POLLOUT) return SocketReady::Writable;
    return SocketReady::Failed;
}

}  // namespace driftsort
