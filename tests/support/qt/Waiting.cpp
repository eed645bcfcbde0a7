/*
 * Both loops alternate short rounds of event processing with 5 ms sleeps, so queued work proceeds
 * without using a full core.
 */
#include "Waiting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace driftsort::test {

void Pump(std::chrono::milliseconds time)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < time.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer t;
    t.start();
    // Tested before the clock, so a condition that already holds succeeds even with a zero limit.
    while (!done()) {
        if (t.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace driftsort::test
