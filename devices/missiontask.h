#pragma once

#include <QString>
#include <QStringList>

class TabletDevice;
class TabletProgSettings;

// A mission's settings put on a logger, and the start of what was put there: automatic
// processing stages its programming task with stageTask, the mission wizard stages its pages
// itself; both start with start and word a refused write with writeFailureText. The clock
// and the start delay are worked out in devices/missionclock.h.
namespace missiontask {

// Stages on device what a new-mission task sets: the logging mode, the resolution and the
// thresholds of each quantity the logger then logs, the sampling mode, the interval and the
// rollover. Every setter keeps its value brought into the logger's limits; the answer holds
// what the logger refused, one text each in the order staged (empty: staged as the task says).
// The clock, the start delay, the comment and the passwords are not staged here.
// It needs a task that logs at least one quantity (tMode or hMode above ResolutionOff):
// automatic processing refuses a task whose modes are both ResolutionOff before it stages.
QStringList stageTask(TabletDevice *device, const TabletProgSettings &task);

// What a start came to.
enum class Outcome {
    Running,    // written, and the logger reports its mission running
    NotRunning, // written, but no mission runs
    WriteFailed // the logger refused the writes
};

// Writes what is staged and starts the mission (TabletDevice::startMission).
Outcome start(TabletDevice *device);

// The text of a failed write to device: the password text when its protection is on.
QString writeFailureText(const TabletDevice &device);

// The question before a mission with an interval under a minute, which wears the logger's
// battery.
QString shortIntervalWarning();

} // namespace missiontask
