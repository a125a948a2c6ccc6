#pragma once

#include <cstdint>
#include <string>

class VT;

namespace DynamicPdf {

class Chart;

// A scaled axis of a chart: along the bottom, or as a value axis along the right side. The
// steps come from the value type's step table; values are raw values of that type.
class Axis
{
public:
    // Takes its strip of `thickness` from the chart's plot area.
    Axis(Chart *chart, int thickness, const VT *valueType, const std::string &label, bool vertical);

    // Stores the span (at least 1) and chooses the labelled and the tick step.
    void setSpan(int span);
    void draw();

    // The smallest multiple of step that is >= value, in the value type's signedness.
    std::int64_t roundUpToStep(std::int64_t value, std::int64_t step) const;
    // Offset of a value along the axis, rounded to the nearest unit.
    std::int64_t positionOf(std::int64_t value) const;
    // The same for a value given as a number; false for one that is not finite.
    bool positionOf(double value, std::int64_t *offset) const;
    // A raw value as this axis counts: unsigned types see it as 0 .. 2^32 - 1.
    std::int64_t valueOf(int raw) const;

    bool vertical;
    Chart *chart;
    int thickness;
    const VT *valueType;
    std::string label;
    int span = 1;
    int minimum = 0;
    int position = 0;
    std::int64_t majorStep = 1;
    std::int64_t minorStep = 1;
    std::int64_t length = 1;

    // No axis draws more ticks, labels or grid lines than this, whatever its steps.
    static const int mostTicks = 2000;

private:
    std::int64_t start() const { return valueOf(minimum); }
    std::int64_t extent() const;
};

} // namespace DynamicPdf
