#include "foundation/pdf/polyline.h"

#include "foundation/pdf/axis.h"
#include "foundation/pdf/chart.h"
#include "foundation/pdf/document.h"

#include <cinttypes>
#include <cstdio>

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
    if (xAxis->positionOf(x, &px) && yAxis->positionOf(y, &py))
        pointAt(px, py);
}

void Polyline::pointAt(std::int64_t xOffset, std::int64_t yOffset)
{
    Document *d = chart->document;
    if (!d)
        return;
    const std::int64_t px = chart->plotLeft + xOffset;
    const std::int64_t py = chart->plotBottom - yOffset;
    char text[64];
    if (started) {
        std::snprintf(text, sizeof text, "%" PRId64 " %" PRId64 " l\n", px, -py);
        d->put(text);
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
    std::snprintf(text, sizeof text, "%" PRId64 " %" PRId64 " m\n", px, -py);
    d->put(text);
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
