#pragma once

namespace driftsort {

enum class SocketReady { None, Readable, Writable, Failed };

// Waits at most milliseconds for socket to become readable (or writable,
// when asked); each platform's build brings its own.
SocketReady WaitForSocket(int socket, bool read, bool write, int milliseconds);

}  // namespace driftsort
