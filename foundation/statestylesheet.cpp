/*
 * Turns a state number into a one-property Qt style sheet, a pure lookup that keeps nothing
 * between calls and accepts any int.
 */
#include "foundation/statestylesheet.h"

QString stateStyleSheet(int state)
{
    switch (state) {
    case GoodState:
        return QStringLiteral("background-color: rgb(192, 255, 192);");
    case AttentionState:
        return QStringLiteral("background-color: rgb(255, 192, 128);");
    case ErrorState:
        return QStringLiteral("background-color: rgb(255, 192, 192);");
    default:
        return QStringLiteral("background-color: rgb(255, 255, 255);");
    }
}
