#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace vl {

// The PC's local wall time at an instant, carried as fields in a Qt::UTC date-time, so that
// adding seconds to it never crosses a daylight-saving change.
QDateTime toLocalWallTime(qint64 msecsSinceEpoch);
// The same at the program clock's now.
QDateTime localNow();

// The instant (milliseconds since the epoch) at which the PC's local wall time read wall
// (fields in a Qt::UTC date-time). The hour that the change to winter time repeats names
// two instants: the later of them that is not after notAfterMs is taken. A wall time that
// the change to summer time skips gives the instant Qt makes of it.
qint64 instantOfLocalWallTime(const QDateTime &wall, qint64 notAfterMs);

// The computer's offset from UTC in seconds at an instant: its zone's, summer time and
// minutes included.
int computerUtcOffsetSeconds(qint64 instantMs);

// The wall time at an instant of the zone offsetSeconds away from UTC, as fields in a
// Qt::UTC date-time.
QDateTime wallTimeAtOffset(qint64 instantMs, int offsetSeconds);

// The whole hours of an offset, truncated toward zero (+5:30 gives 5, -3:30 gives -3), as a
// field of whole hours shows it.
int wholeHours(int offsetSeconds);

} // namespace vl
