#pragma once

#include <cstdint>

namespace DynamicPdf {

class Axis;
class Chart;

// A line through points given in the values of two axes, stroked by end().
class Polyline
{
public:
    void point(int x, int y);
    // Points that are not finite are left out.
    void point(double x, double y);
    void end();

    Chart *chart = nullptr;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    int width = 0;
    std::uint32_t dash = 0;
    Axis *xAxis = nullptr;
    Axis *yAxis = nullptr;
    bool started = false;

private:
    void pointAt(std::int64_t xOffset, std::int64_t yOffset);
};

} // namespace DynamicPdf
