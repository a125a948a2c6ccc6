/*
 * Turns axis values into page positions and writes them as one path. The first point that gets
 * through also writes the width, colour and dash; later points only add segments. end() strokes
 * the path and clears started, so the same object can draw another line.
 */
#include "foundation/pdf/polyline.h"

#include "foundation/pdf/axis.h"
#include "foundation/pdf/chart.h"
#include "foundation/pdf/document.h"

#include "foundation/pdf/digits.h"

namespace DynamicPdf {

void Polyline::point(int x, int y)
{
    if (!chart || !xAxis || !yAxis)
        return;
    pointAt(xAxis->positionOf(xAxis->valueOf(x)), yAxis->positionOf(yAxis->valueOf(y)));
}

void Polyline::point(double x, double y)
{
    if (!chart || !xAxis || !yAxis)
        return;
    std::int64_t px = 0, py = 0;
    // Both axes must accept the point. A rejected one leaves no gap: the next accepted point is
    // joined to the previous one.
    if (xAxis->positionOf(x, &px) && yAxis->positionOf(y, &py))
        pointAt(px, py);
}

void Polyline::pointAt(std::int64_t xOffset, std::int64_t yOffset)
{
    Document *d = chart->document;
    if (!d)
        return;
    const std::int64_t px = chart->plotLeft + xOffset;
    // Offsets grow upward from the plot's bottom edge: plotBottom 5000 and yOffset 1200 give 3800,
    // printed as -3800.
    const std::int64_t py = chart->plotBottom - yOffset;
    // "x -y l" for every further point, "x -y m" after the line's set-up for the first.
    char text[64];
    char *end = appendSigned(text, px);
    *end++ = ' ';
    end = appendSigned(end, -py);
    if (started) {
        end = appendText(end, " l\n");
        d->put(text, std::uint32_t(end - text));
        return;
    }
    d->putInt(width);
    d->put(" w\n");
    d->setStrokeColor(red, green, blue);
    if (dash != 0) {
        d->put("[");
        d->putUInt(dash);
        d->put("] 0 d\n");
    }
    // The move comes after the width, colour and dash because PDF allows no such operators between
    // starting a path and painting it.
    end = appendText(end, " m\n");
    d->put(text, std::uint32_t(end - text));
    started = true;
}

void Polyline::end()
{
    if (!started)
        return;
    if (chart && chart->document) {
        chart->document->put(" S\n");
        if (dash != 0)
            chart->document->put("[] 0 d\n");
    }
    started = false;
}

} // namespace DynamicPdf
