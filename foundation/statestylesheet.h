#pragma once

#include <QString>

// The states a status field shows by its background.
enum StateStyle : int {
    NeutralState = 0,   // white; also every value not listed here
    GoodState = 1,      // green
    AttentionState = 2, // orange
    ErrorState = 3      // red
};

// Background of a status field in the given state.
QString stateStyleSheet(int state);
