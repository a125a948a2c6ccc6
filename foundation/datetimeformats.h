#pragma once

#include <QString>

// Qt date-time format strings shared by the forms and the CSV export.
QString dateTimeFormatWithSeconds(); // "yyyy-MM-dd HH:mm [ss]", brackets literal
QString dateTimeFormat();            // "yyyy-MM-dd HH:mm"
QString dateTimeFormatTwoLines();    // date, line feed, time
QString dateTimeFormatDotted();      // "dd.MM.yyyy HH:mm:ss"
