#pragma once

#include "foundation/pdf/axis.h"

#include <memory>
#include <string>
#include <vector>

class VT;

namespace DynamicPdf {

class Document;

// A framed chart with a plot area and its axes. The caller fills in the frame and the plot
// area, adds the axes, sets their minimum and span, draws, adds its polylines, and clears
// the axes.
class Chart
{
public:
    Chart() = default;
    ~Chart();
    Chart(const Chart &) = delete;
    Chart &operator=(const Chart &) = delete;

    Axis *addAxis(int thickness, const VT *valueType, const std::string &label, bool vertical);
    void draw();
    void clearAxes();
    int axisCount() const { return int(axes.size()); }

    Document *document = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int plotLeft = 0;
    int plotTop = 0;
    int plotRight = 0;
    int plotBottom = 0;
    std::vector<std::unique_ptr<Axis>> axes;
};

} // namespace DynamicPdf
