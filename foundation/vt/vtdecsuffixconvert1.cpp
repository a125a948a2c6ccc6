/*
 * Converts by a rounded ratio and goes back by swapping multiplier and divisor. Rounding can lose
 * detail: with div 1000 and mul 1, raw 1234 displays as 1 and returns as 1000.
 */
#include "foundation/vt/vtdecsuffixconvert1.h"

#include "foundation/vt/vtconvertmath.h"

#include <utility>

VTDecSuffixConvert1::VTDecSuffixConvert1(std::string suffixText_, int32_t div_, int32_t mul_,
                                         uint8_t decimals_, uint8_t signMode_, uint8_t minDigits_,
                                         uint8_t stepEditing_)
    : VTDecSuffixConvert(std::move(suffixText_), decimals_, signMode_, minDigits_, stepEditing_),
      div(div_), mul(mul_)
{
}

uint32_t VTDecSuffixConvert1::toDisplay(uint32_t raw) const
{
    return vtmath::ratio(raw, mul, div, isSigned());
}

uint32_t VTDecSuffixConvert1::fromDisplay(uint32_t display) const
{
    return vtmath::ratio(display, div, mul, isSigned());
}

bool VTDecSuffixConvert1::invertible() const
{
    // A zero multiplier displays every raw value as 0, leaving nothing to convert back.
    return mul != 0;
}
