#pragma once
#include <filesystem>
#include <string>

namespace driftsort {

// The socket the office makes for its pipe, watched through inotify on the
// socket's folder from before the office starts: its appearance is an event
// to wait for with poll(), not a file to look for again and again.
class PipeWatch {
public:
    // Throws SpreadsheetError when the folder cannot be watched.
    explicit PipeWatch(const std::filesystem::path& socket);
    ~PipeWatch();
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    // Readable when something was made in the folder.
    int Descriptor() const { return fd_; }
    // Reads what the folder reported; true once the socket is there.
    bool Appeared();

private:
    std::filesystem::path socket_;
    std::string name_;
    int fd_ = -1;
    bool appeared_ = false;
};

}  // namespace driftsort
