#include "app/TerminationSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace driftsort {

namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

// The writing end, for the handler: a signal handler may reach nothing else.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

extern "C" void OnSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full socket already holds a request to end: losing this one is fine.
    [[maybe_unused]] const ssize_t n = ::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onTerminate, QObject* parent)
    : QObject(parent), onTerminate_(std::move(onTerminate))
{
    int fds[2];
    if (readEnd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
    readEnd = fds[0];
    writeEnd = fds[1];
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Arrived(); });

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (int s : Handled)
        if (::sigaction(s, &action, nullptr) != 0) installed_ = false;
}

TerminationSignals::~TerminationSignals()
{
    if (readEnd < 0) return;
    for (int s : Handled)
        std::signal(s, SIG_DFL);
    delete notifier_;
    ::close(readEnd);
    ::close(writeEnd);
    readEnd = -1;
    writeEnd = -1;
}

void TerminationSignals::Arrived()
{
    unsigned char bytes[16];
    ssize_t n = 0;
    int last = 0;
    while ((n = ::read(readEnd, bytes, sizeof bytes)) > 0)
        last = bytes[n - 1];
    // Repeated signals while the program ends ask for nothing new.
    if (last != 0 && onTerminate_) onTerminate_(last);
}

}  // namespace driftsort
