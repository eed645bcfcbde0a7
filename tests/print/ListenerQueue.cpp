/*
 * Gives a test a CUPS printer whose device is the test itself. The constructor opens a loopback
 * socket, writes a PPD, adds the queue with lpadmin and starts a thread that runs Serve, which
 * stores the bytes of a connection as one job. mutex_ guards the jobs, the connection count and
 * the two flags, and changed_ wakes whoever waits for them. PostScriptLines turns such a job into
 * a PDF so that the readers for cups-pdf output work on it too.
 */
#include "ListenerQueue.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace driftsort::test {

namespace fs = std::filesystem;

void WritePpd(const fs::path& file, const Paper& p, const std::string& extra)
{
    std::ofstream ppd(file);
    const std::string size = std::to_string(p.width) + " " + std::to_string(p.height);
    const std::string setup = "\"<</PageSize[" + size + "]/ImagingBBox null>>setpagedevice\"";
    // Page size, region, imageable area and dimension have to use the same paper name, since the
    // PPD links them by it. For LaserA4 the imageable area reads "18 36 577 806": left, bottom,
    // right, top.
    ppd << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
        << "*LanguageEncoding: ISOLatin1\n*PCFileName: \"DSLASER.PPD\"\n*Manufacturer: \"DriftSort tests\"\n"
        << "*Product: \"(Laser)\"\n*ModelName: \"Laser " << p.name << "\"\n*ShortNickName: \"Laser " << p.name
        << "\"\n*NickName: \"Laser " << p.name << "\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
        << "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
        << "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
        << "*OpenUI *PageSize: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: " << p.name
        << "\n*PageSize " << p.name << "/" << p.name << ": " << setup << "\n*CloseUI: *PageSize\n"
        << "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: " << p.name
        << "\n*PageRegion " << p.name << "/" << p.name << ": " << setup << "\n*CloseUI: *PageRegion\n"
        << "*DefaultImageableArea: " << p.name << "\n*ImageableArea " << p.name << "/" << p.name << ": \"" << p.left
        << " " << p.bottom << " " << p.right << " " << p.top << "\"\n"
        << "*DefaultPaperDimension: " << p.name << "\n*PaperDimension " << p.name << "/" << p.name << ": \"" << size
        << "\"\n"
        << (extra.empty() ? "" : extra + "\n")
        << "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
    // A stream that failed to open stays failed, so this one check covers the opening as well as
    // the writes.
    if (!ppd) throw std::runtime_error("cannot write " + file.string());
}

ListenerQueue::ListenerQueue(const std::string& name, const Paper& paper, Device device,
                             const std::vector<std::string>& options, const std::string& ppdLine)
    : device_(device)
{
    static std::atomic<int> counter{0};
    // The process id separates test processes that share a server, and the counter separates
    // queues within one process.
    name_ = name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 at bind, so the system picks a free one; getsockname then writes it into
    // address, where the device URI below takes it from.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(stopPipe_) != 0) {
        throw std::runtime_error("cannot listen on the loopback interface");
    }

    const fs::path ppd = folder_ / "laser.ppd";
    WritePpd(ppd, paper, ppdLine);
    std::string command = "lpadmin -p '" + name_ +
                          "' -E -v 'socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "' -P '" +
                          ppd.string() + "'";
    // Qt's PDF becomes PostScript whose text pdftotext can read back.
    command += " -o pdftops-renderer-default=pdftocairo";
    for (const auto& o : options)
        command += " -o '" + o + "'";
    // In English whatever the locale of the test: the answer is read.
    const std::string said = RunCommand("export LC_ALL=C; " + command + " 2>&1; lpstat -p '" + name_ + "' 2>&1");
    // The exit status of lpadmin is not seen here, so the queue counts as added only if lpstat
    // describes it.
    if (said.find("printer " + name_ + " ") == std::string::npos) {
        // The destructor does not run for a constructor that throws, so the descriptors are closed
        // here.
        close(listener_);
        close(stopPipe_[0]);
        close(stopPipe_[1]);
        throw std::runtime_error("cannot add the queue " + name_ + ": " + said);
    }
    // Started last: an exception thrown while the thread runs would destroy a joinable std::thread
    // and end the process. Connections made before this wait in the listen backlog.
    thread_ = std::thread([this] { Serve(); });
}

ListenerQueue::~ListenerQueue()
{
    // The queue goes first, so that CUPS starts no new job for a listener that is about to close.
    RunCommand("lpadmin -x '" + name_ + "' 2>&1");
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // A thread holding a connection waits on changed_, not in poll, so the stop pipe alone
        // would not wake it and join would hang.
        released_ = true;
    }
    changed_.notify_all();
    // Serve does not read this byte, so the pipe stays readable and both of its poll calls see the
    // stop.
    if (write(stopPipe_[1], "x", 1) < 0) std::perror("stopping the listener");
    if (thread_.joinable()) thread_.join();
    // Closed after the join, because Serve uses these descriptors until it returns.
    close(listener_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

// Handles one connection at a time; the next one waits in the backlog until this one is stored or
// closed.
void ListenerQueue::Serve()
{
    for (;;) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents) return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        {
            std::unique_lock lock(mutex_);
            // Counted before any hold, so WaitForConnections can return while the job's data is
            // still unread. The wait below gives up the mutex meanwhile.
            ++connections_;
            changed_.notify_all();
            if (device_ == Device::HoldsUntilReleased) changed_.wait(lock, [this] { return released_; });
        }
        if (device_ == Device::ClosesAtOnce) {
            // A reset rather than an orderly end: the sender's next write fails.
            const linger reset{1, 0};
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(connection);
            continue;
        }
        std::string data;
        char buffer[65536];
        for (;;) {
            pollfd reads[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (poll(reads, 2, -1) < 0) continue;
            // A stop in the middle of a job leaves the loop with the data so far. It is stored as
            // a job, and stopping_, set before the pipe was written, then ends the thread.
            if (reads[1].revents) break;
            const ssize_t n = read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            data.append(buffer, std::size_t(n));
        }
        close(connection);
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(data));
        changed_.notify_all();
        if (stopping_) return;
    }
}

std::vector<std::string> ListenerQueue::WaitForJobs(std::size_t n, std::chrono::seconds limit)
{
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return jobs_.size() >= n; }))
        throw std::runtime_error("the queue " + name_ + " received " + std::to_string(jobs_.size()) + " of " +
                                 std::to_string(n) + " jobs: " + RunCommand("lpstat -l -p '" + name_ + "' 2>&1"));
    // The jobs stay stored, so a later call counts from the first job again and does not return
    // just the new ones.
    return {jobs_.begin(), jobs_.begin() + long(n)};
}

bool ListenerQueue::WaitForConnections(std::size_t n, std::chrono::seconds limit)
{
    std::unique_lock lock(mutex_);
    // Returns false on a timeout where WaitForJobs throws. It also counts connections of a
    // ClosesAtOnce device, which add no job.
    return changed_.wait_for(lock, limit, [&] { return connections_ >= n; });
}

std::size_t ListenerQueue::Jobs() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void ListenerQueue::Release()
{
    {
        std::lock_guard lock(mutex_);
        // Stays true, so connections that come later are not held either.
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<PrintedLine> PostScriptLines(const std::string& postScript, const fs::path& work,
                                         std::vector<PageBox>* pages)
{
    static std::atomic<int> counter{0};
    const fs::path ps = work / ("job-" + std::to_string(counter++) + ".ps");
    const fs::path pdf = fs::path(ps).replace_extension(".pdf");
    // The temporary stream is flushed and closed at the end of this statement, before ps2pdf opens
    // the file.
    std::ofstream(ps, std::ios::binary) << postScript;
    const std::string said = RunCommand("ps2pdf '" + ps.string() + "' '" + pdf.string() + "' 2>&1");
    if (!fs::exists(pdf)) throw std::runtime_error("ps2pdf made nothing of " + ps.string() + ": " + said);
    if (pages) *pages = PageBoxes(pdf);
    return ReadLines(pdf);
}

}  // namespace driftsort::test
