#include "workspace/windowmanagerwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace {
// The longest a pass over the events blocks while no event comes.
constexpr int kWakeEveryMs = 5;
} // namespace

bool waitForWindowManager(const std::function<bool()> &done, int withinMs)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (done())
        return true;
    const QDeadlineTimer deadline(withinMs);
    // Wakes the passes below when no event comes, so that the bound holds.
    QTimer wake;
    wake.start(kWakeEveryMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}
