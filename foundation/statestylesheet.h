#pragma once

#include <QString>

// Background of a status field: 1 good (green), 2 attention (orange), 3 error (red),
// anything else white.
QString stateStyleSheet(int state);
