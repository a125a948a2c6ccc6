#include "foundation/vt/vtdecsuffixconvert2.h"

#include "foundation/vt/vtconvertmath.h"

#include <utility>

VTDecSuffixConvert2::VTDecSuffixConvert2(std::string suffixText_, int32_t x0_, int32_t y0_,
                                         int32_t x1_, int32_t y1_, uint8_t decimals_,
                                         uint8_t signMode_, uint8_t minDigits_, uint8_t stepEditing_)
    : VTDecSuffix(std::move(suffixText_), decimals_, signMode_, minDigits_, stepEditing_),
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

std::string VTDecSuffixConvert2::toString(uint32_t value) const
{
    return formatValue(toDisplay(value), false);
}

bool VTDecSuffixConvert2::key(uint8_t command) const
{
    const uint32_t rawMin = editMin, rawMax = editMax;
    editValue = toDisplay(editValue);
    editMin = toDisplay(rawMin);
    editMax = toDisplay(rawMax);
    const bool answer = decKey(command, asNumber(toDisplay(1), isSigned()));
    editValue = y1 != y0 ? fromDisplay(editValue) : editValue;
    editMin = rawMin;
    editMax = rawMax;
    return answer;
}

std::string VTDecSuffixConvert2::editText(int *selStart, int *selLength) const
{
    // Shows the display value without rounding the raw value being edited.
    const uint32_t rawValue = editValue, rawMin = editMin, rawMax = editMax;
    editValue = toDisplay(rawValue);
    editMin = toDisplay(rawMin);
    editMax = toDisplay(rawMax);
    std::string text = decEditText(selStart, selLength, asNumber(toDisplay(1), isSigned()));
    editValue = rawValue;
    editMin = rawMin;
    editMax = rawMax;
    return text;
}
