/*
 * Converts along a straight line and goes back by swapping the axes. Through (0, 32) and (100,
 * 212), raw 50 gives 32 + 50 * 180 / 100 = 122, and 122 returns to 50.
 */
#include "foundation/vt/vtdecsuffixconvert2.h"

#include "foundation/vt/vtconvertmath.h"

#include <utility>

VTDecSuffixConvert2::VTDecSuffixConvert2(std::string suffixText_, int32_t x0_, int32_t y0_,
                                         int32_t x1_, int32_t y1_, uint8_t decimals_,
                                         uint8_t signMode_, uint8_t minDigits_, uint8_t stepEditing_)
    : VTDecSuffixConvert(std::move(suffixText_), decimals_, signMode_, minDigits_, stepEditing_),
      x0(x0_), y0(y0_), x1(x1_), y1(y1_)
{
}

uint32_t VTDecSuffixConvert2::toDisplay(uint32_t raw) const
{
    return vtmath::line(raw, x0, y0, x1, y1, isSigned());
}

uint32_t VTDecSuffixConvert2::fromDisplay(uint32_t display) const
{
    return vtmath::line(display, y0, x0, y1, x1, isSigned());
}

bool VTDecSuffixConvert2::invertible() const
{
    // On a flat line the swapped call would divide by zero, which answers 0, and so turn any
    // display value into x0.
    return y1 != y0;
}
