#include <winsock2.h>

#include "fleet/pq/SocketWait.h"

namespace driftsort {

// select, as libpq itself waits on Windows.
SocketReady WaitForSocket(int socket, bool read, bool write, int milliseconds)
{
    const SOCKET s = static_cast<SOCKET>(socket);
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    if (read) FD_SET(s, &readable);
    if (write) FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int n = select(0, &readable, &writable, &failed, &timeout);
    if (n == SOCKET_ERROR) return SocketReady::Failed;
    if (n == 0) return SocketReady::None;
    if (FD_ISSET(s, &readable) || FD_ISSET(s, &failed)) return SocketReady::Readable;
    if (FD_ISSET(s, &writable)) return SocketReady::Writable;
    return SocketReady::Failed;
}

}  // namespace driftsort
