#pragma once

#include <QString>
#include <QStringList>

class TabletDevice;
class TabletProgSettings;

// What automatic processing and the mission wizard share beyond the clock (devices/
// missionstart.h): the staging of a programming task's mission settings on a logger, and
// the start itself with its outcome.
namespace missionlaunch {

// Stages on device what a new-mission task sets: the logging mode, the resolution and the
// thresholds of each quantity the logger then logs, the sampling mode, the interval and the
// rollover. Every setter keeps its value brought into the logger's limits; the answer holds
// what the logger refused, one text each in the order staged (empty: staged as the task says).
// The clock, the start delay, the comment and the passwords are not staged here.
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

} // namespace missionlaunch
