#pragma once

#include <QString>
#include <QtGlobal>

// "1д 01ч 01м 01с": from the largest non-zero unit down, seconds always; the sign is dropped.
QString durationText(int seconds);
// The same for any 64-bit count (a duration worked out from a stored count and interval).
QString durationText(qint64 seconds);
