#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <cstdint>
#include <string>

// Helpers of the PDF report (drawn by TabletDevice_Data, documents/pdfreport.cpp).

// "1d 01h 01m 01s" in the report's language (Windows-1251): from the largest non-zero unit
// down, seconds always; the sign is dropped. 64 bits, since a stored count times a stored
// interval need not fit 32.
std::string pdfDurationText(qint64 seconds);

// Seconds since 2000-01-01 00:00:00 of the date-time's own fields (no zone conversion),
// every fourth year a leap year, the year taken modulo 256 from 2000; 0xFFFFFFFF for an
// invalid date-time.
std::uint32_t secondsSince2000(const QDateTime &dateTime);

// A curve colour in percent (red, green, blue); black unless the settings chose colour.
struct PdfColour
{
    int red;
    int green;
    int blue;
    bool operator==(const PdfColour &o) const { return red == o.red && green == o.green && blue == o.blue; }
};
PdfColour pdfCurveColour1(); // high threshold line
PdfColour pdfCurveColour2(); // humidity curve
PdfColour pdfCurveColour3(); // temperature curve
PdfColour pdfCurveColour4(); // low threshold line

// The geometry of the measurement tables, shared by their drawing and the page total.
struct PdfTableLayout
{
    bool twoValues = false;
    int groupWidth = 0;
    int limitX = 0; // a group that starts at most here has a further group to its right

    static PdfTableLayout forCharts(int chartCount);
    int rowsPerGroup() const;
    int groupsPerPage() const;
    int rowsPerPage() const { return rowsPerGroup() * groupsPerPage(); }
    // Pages that rows data rows take (at least one: a table page is drawn even without rows).
    qint64 pages(qint64 rows) const;

    static const int top = 300;
    static const int firstX = 300;
    static const int gap = 50;
    static const int rowLimit = 8030; // a group takes a further row while its y is at most this
    static const int fontSize = 70;
    static const int cellPadding = 10;
};
