#pragma once

#include <QString>

// "1д 01ч 01м 01с": from the largest non-zero unit down, seconds always; the sign is dropped.
QString durationText(int seconds);
