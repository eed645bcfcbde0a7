#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CupsOutput.h"
#include "TempFolder.h"

namespace driftsort::test {

// A laser printer's paper as its PPD gives it: the sheet and the part it
// prints on, in points from the bottom left.
struct Paper {
    const char* name;
    int width, height;
    int left, bottom, right, top;
};
inline constexpr Paper LaserA4{"A4", 595, 842, 18, 36, 577, 806};
inline constexpr Paper LaserLetter{"Letter", 612, 792, 18, 36, 594, 756};

// A PostScript printer whose only and default paper is `paper`.
// `extra` is one more line, e.g. a driver stage.
void WritePpd(const std::filesystem::path& file, const Paper& paper, const std::string& extra = {});

// A queue of the private CUPS server (CUPS_SERVER) whose device is a
// loopback listener of this test, on a port the system chose: each job's
// PostScript comes in on a connection of its own. The queue is removed with
// this object.
class ListenerQueue {
public:
    enum class Device {
        Receives,            // reads each connection to its end
        ClosesAtOnce,        // accepts and closes: the job's data has nowhere to go
        HoldsUntilReleased,  // accepts, then reads only after Release()
    };
    // lpadmin options (-o name=value) in `options`, e.g. an error policy.
    ListenerQueue(const std::string& name, const Paper& paper, Device device,
                  const std::vector<std::string>& options = {}, const std::string& ppdLine = {});
    ~ListenerQueue();
    ListenerQueue(const ListenerQueue&) = delete;
    ListenerQueue& operator=(const ListenerQueue&) = delete;

    const std::string& Name() const { return name_; }
    const std::filesystem::path& Folder() const { return folder_; }
    // The PostScript of the first n jobs read to their end; throws when they
    // have not come within the time.
    std::vector<std::string> WaitForJobs(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(90));
    bool WaitForConnections(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(90));
    std::size_t Jobs() const;
    void Release();

private:
    void Serve();

    std::string name_;
    TempFolder temp_{"queue"};
    std::filesystem::path folder_ = temp_.Path();
    Device device_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> jobs_;
    std::size_t connections_ = 0;
    bool released_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// The lines a PostScript job shows, through ps2pdf, and its page boxes.
std::vector<PrintedLine> PostScriptLines(const std::string& postScript, const std::filesystem::path& work,
                                         std::vector<PageBox>* pages = nullptr);

}  // namespace driftsort::test
