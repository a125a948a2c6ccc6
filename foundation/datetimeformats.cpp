/*
 * Returns fixed Qt date-time patterns as compile-time string data, so that a call does not convert
 * any text.
 */
#include "foundation/datetimeformats.h"

QString dateTimeFormatWithSeconds()
{
    return QStringLiteral("yyyy-MM-dd HH:mm [ss]");
}

QString dateTimeFormat()
{
    return QStringLiteral("yyyy-MM-dd HH:mm");
}

QString dateTimeFormatTwoLines()
{
    return QStringLiteral("yyyy-MM-dd\nHH:mm");
}

QString dateTimeFormatDotted()
{
    return QStringLiteral("dd.MM.yyyy HH:mm:ss");
}
