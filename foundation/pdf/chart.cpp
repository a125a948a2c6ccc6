/*
 * Draws a chart's frame and plot border as thin filled rectangles and then has its axes draw
 * themselves. Axes shrink the plot area when added, so they have to exist before draw reads it.
 */
#include "foundation/pdf/chart.h"

#include "foundation/pdf/document.h"

namespace DynamicPdf {

Chart::~Chart()
{
    clearAxes();
}

Axis *Chart::addAxis(int thickness, const VT *valueType, const std::string &label, bool vertical)
{
    axes.push_back(std::make_unique<Axis>(this, thickness, valueType, label, vertical));
    // The pointer survives later additions, because the vector moves only the owning pointers;
    // clearAxes ends its life.
    return axes.back().get();
}

void Chart::draw()
{
    if (!document)
        return;
    Document &d = *document;
    const std::int64_t cx = x, cy = y, w = width, h = height;
    // Width 0 asks PDF for the thinnest line the device can draw.
    d.putInt(0);
    d.put(" w\n");
    d.setFillColor(50, 50, 50);
    d.filledRect(cx, -cy, w, -1);
    d.filledRect(cx, -(cy + h - 1), w, -1);
    d.filledRect(cx, -cy, 1, -h);
    d.filledRect(cx + w - 1, -cy, 1, -h);

    const std::int64_t pl = plotLeft, pt = plotTop, pr = plotRight, pb = plotBottom;
    d.setFillColor(0, 0, 0);
    d.filledRect(pl - 5, 5 - pt, pr - pl + 10, -5);
    d.filledRect(pl - 5, -pb, pr - pl + 10, -5);
    d.filledRect(pl - 5, -(pt - 5), 5, pt - pb - 10);
    d.filledRect(pr, -(pt - 5), 5, pt - pb - 10);

    for (const auto &axis : axes)
        axis->draw();
}

void Chart::clearAxes()
{
    axes.clear();
}

} // namespace DynamicPdf
