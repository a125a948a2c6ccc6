/*
 * Reserves an axis's strip in a chart, chooses label and tick steps that fit, and draws the bar,
 * ticks, labels, caption and grid lines. The constructor shrinks the chart's plot area, so all
 * axes have to be added before setSpan measures what is left. The minimum has to be in place
 * before draw, which also computes the length that positionOf scales by. Chart coordinates grow
 * downward, so draw negates vertical ones for the PDF page.
 */
#include "foundation/pdf/axis.h"

#include "foundation/pdf/chart.h"
#include "foundation/pdf/document.h"
#include "foundation/vt/vt.h"
#include "foundation/vt/vtsteps.h"

#include <algorithm>
#include <cmath>

namespace DynamicPdf {

namespace {

// Offsets are kept well inside the range of PDF integers.
const std::int64_t farthest = std::int64_t(1) << 30;

int toInt(std::int64_t v)
{
    return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

Axis::Axis(Chart *chart_, int thickness_, const VT *valueType_, const std::string &label_, bool vertical_)
    : vertical(vertical_), chart(chart_), thickness(thickness_), valueType(valueType_), label(label_)
{
    if (!chart)
        return;
    if (vertical) {
        // A value axis keeps 56 units free above the plot if the caller left 55 or fewer: with y
        // 100, a plotTop of 120 becomes 156.
        if (valueType && std::int64_t(chart->plotTop) <= std::int64_t(chart->y) + 55)
            chart->plotTop = toInt(std::int64_t(chart->y) + 56);
        // The strip comes off what earlier axes left, and the axis line sits on the new edge.
        chart->plotRight = toInt(std::int64_t(chart->plotRight) - thickness);
        position = chart->plotRight;
    } else {
        if (valueType && std::int64_t(chart->plotLeft) <= std::int64_t(chart->x) + 55)
            chart->plotLeft = toInt(std::int64_t(chart->x) + 56);
        chart->plotBottom = toInt(std::int64_t(chart->plotBottom) - thickness);
        position = chart->plotBottom;
    }
}

std::int64_t Axis::valueOf(int raw) const
{
    // A raw -1 of an unsigned type counts as 4294967295.
    if (valueType && !valueType->isSigned())
        return std::int64_t(std::uint32_t(raw));
    return raw;
}

std::int64_t Axis::extent() const
{
    if (!chart)
        return 0;
    return vertical ? std::int64_t(chart->plotBottom) - chart->plotTop
                    : std::int64_t(chart->plotRight) - chart->plotLeft;
}

void Axis::setSpan(int span_)
{
    span = std::max(span_, 1);
    if (!valueType)
        return;
    const std::int64_t ext = extent();
    // Allows one label per 100 units, less two: an extent of 1000 gives 8.
    const std::int64_t maxTicks = ext / 100 - 2;
    const std::uint32_t *table = valueType->steps();
    const std::uint32_t n = vtStepCount(table);
    if (n == 0) {
        majorStep = minorStep = span;
        return;
    }
    // Steps are numbered from 1 here, and a zero in the table counts as 1, since the code below
    // divides by them.
    auto s = [table](std::uint32_t i) { return std::max<std::int64_t>(vtStep(table, i - 1), 1); };
    auto q = [this](std::int64_t step) { return std::int64_t(span) / step; };

    // With span 100, coarsest step 10 and room for 3, the step becomes 10 * (10 / 4 + 1) = 30.
    if (q(s(n)) > maxTicks) {
        // Even the coarsest step gives too many ticks: take it, or as many times it as keeps
        // the labels within the room, and no finer ticks.
        const std::int64_t room = std::max<std::int64_t>(maxTicks, 0);
        majorStep = s(n) * (q(s(n)) / (room + 1) + 1);
        minorStep = majorStep;
        return;
    }
    // Walks from the coarsest step to finer ones for as long as the labels still fit; this relies
    // on the table ascending.
    std::uint32_t k = n;
    while (k > 1 && q(s(k - 1)) <= maxTicks)
        --k;
    majorStep = s(k);
    minorStep = 1;
    // Ticks must fall on the labels too, so the largest finer step that divides the major one is
    // taken: for 5 in the table 1, 2, 5 that is 1.
    for (std::uint32_t j = k; j > 1; --j) {
        if (majorStep % s(j - 1) == 0) {
            minorStep = s(j - 1);
            break;
        }
    }
    // Ticks closer than ten units apart are a solid bar.
    if (q(minorStep) > std::max<std::int64_t>(ext / 10, 1))
        minorStep = majorStep;
}

std::int64_t Axis::roundUpToStep(std::int64_t value, std::int64_t step) const
{
    if (step <= 0)
        return value;
    // The remainder has the sign of value, so a negative value needs no extra step: with step 5,
    // -7 gives -5 and 7 gives 10.
    const std::int64_t r = value % step;
    return value - r + (r > 0 ? step : 0);
}

std::int64_t Axis::positionOf(std::int64_t value) const
{
    std::int64_t d = value - start();
    const bool isSigned = !valueType || valueType->isSigned();
    // An unsigned difference wraps at 32 bits, so a value below the start lands far beyond the end
    // instead of before it.
    if (!isSigned)
        d = std::int64_t(std::uint32_t(std::uint64_t(d)));
    __extension__ typedef __int128 Wide;
    // The product can exceed 64 bits. Half the span, added with the product's sign, rounds to
    // nearest: -5 over a span of 2 gives -3, and 5 gives 3.
    Wide product = Wide(d) * length;
    const Wide half = span / 2;
    product = (isSigned && product < 0) ? product - half : product + half;
    const Wide offset = product / span;
    return std::int64_t(std::clamp<Wide>(offset, -farthest, farthest));
}

bool Axis::positionOf(double value, std::int64_t *offset) const
{
    if (!std::isfinite(value))
        return false;
    // A finite value can still overflow in the multiplication, hence the second check. Unlike the
    // integer form, this one does not wrap for unsigned types.
    const double position = (value - double(start())) * double(length) / double(span);
    if (!std::isfinite(position))
        return false;
    *offset = std::llround(std::clamp(position, -double(farthest), double(farthest)));
    return true;
}

void Axis::draw()
{
    if (!chart)
        return;
    const std::int64_t pl = chart->plotLeft, pt = chart->plotTop, pr = chart->plotRight, pb = chart->plotBottom;
    // Set before the return below, so that positionOf has a scale even when the axis draws
    // nothing.
    length = vertical ? pb - pt - 1 : pr - pl - 1;
    Document *d = chart->document;
    if (!valueType || !d)
        return;
    const std::int64_t pos = position, t = thickness;
    const std::int64_t first = start();
    const std::int64_t last = first + span;

    d->setFillColor(0, 0, 0);
    if (vertical)
        d->filledRect(pos, -(pt - 5), 8, pt - pb - 10);
    else
        d->filledRect(pl - 5, -pos, pr - pl + 10, -8);

    d->setFillColor(0, 0, 0);
    std::int64_t v = roundUpToStep(first, minorStep);
    for (int i = 0; v <= last && i < mostTicks; v += minorStep, ++i) {
        const std::int64_t p = positionOf(v);
        const bool major = v % majorStep == 0;
        if (vertical)
            d->filledRect(pos + 8, p - pb + 4, major ? 40 : 20, -8);
        else
            d->filledRect(pl + p - 4, -(pos + 8), 8, major ? -40 : -20);
    }

    d->setStrokeColor(0, 0, 0);
    d->rotation = vertical ? 0 : 3;
    v = roundUpToStep(first, majorStep);
    for (int i = 0; v <= last && i < mostTicks; v += majorStep, ++i) {
        const std::int64_t p = positionOf(v);
        // Back to the 32 raw bits that the value type formats.
        const std::string text = valueType->toString(std::uint32_t(std::uint64_t(v)));
        if (vertical)
            d->textLine(toInt(pos + 68), toInt(pb - p - 40), text);
        else
            d->textLine(toInt(pl + 40 + p), toInt(t + pos - 200), text);
    }
    // The rotation stays in the document until changed, so it is put back for whoever draws next.
    d->rotation = 0;

    d->setStrokeColor(0, 0, 0);
    if (vertical) {
        d->rotation = 3;
        d->textLine(toInt(t + pos - 100), toInt(pb - 100), label);
    } else {
        d->textLine(toInt(pl), toInt(t + pos - 100), label);
    }
    d->rotation = 0;

    d->setFillColor(80, 80, 80);
    v = roundUpToStep(first, majorStep);
    // A grid line at either end would cover the plot's border, so both ends are left out.
    if (v == first)
        v += majorStep;
    for (int i = 0; v < last && i < mostTicks; v += majorStep, ++i) {
        const std::int64_t p = positionOf(v);
        if (vertical)
            d->filledRect(pl, p - pb + 1, pr - pl, -2);
        else
            d->filledRect(pl - 1 + p, -pt, 2, pt - pb);
    }
}

} // namespace DynamicPdf
