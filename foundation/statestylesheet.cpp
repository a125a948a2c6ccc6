#include "foundation/statestylesheet.h"

QString stateStyleSheet(int state)
{
    switch (state) {
    case 1:
        return QStringLiteral("background-color: rgb(192, 255, 192);");
    case 2:
        return QStringLiteral("background-color: rgb(255, 192, 128);");
    case 3:
        return QStringLiteral("background-color: rgb(255, 192, 192);");
    default:
        return QStringLiteral("background-color: rgb(255, 255, 255);");
    }
}
