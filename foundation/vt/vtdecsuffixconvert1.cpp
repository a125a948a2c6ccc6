#include "foundation/vt/vtdecsuffixconvert1.h"

#include "foundation/vt/vtconvertmath.h"

#include <utility>

VTDecSuffixConvert1::VTDecSuffixConvert1(std::string suffixText_, int32_t div_, int32_t mul_,
                                         uint8_t decimals_, uint8_t signMode_, uint8_t minDigits_,
                                         uint8_t stepEditing_)
    : VTDecSuffix(std::move(suffixText_), decimals_, signMode_, minDigits_, stepEditing_),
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

std::string VTDecSuffixConvert1::toString(uint32_t value) const
{
    return formatValue(toDisplay(value), false);
}

bool VTDecSuffixConvert1::key(uint8_t command) const
{
    const uint32_t rawMin = editMin, rawMax = editMax;
    editValue = toDisplay(editValue);
    editMin = toDisplay(rawMin);
    editMax = toDisplay(rawMax);
    const bool answer = decKey(command, asNumber(toDisplay(1), isSigned()));
    editValue = mul != 0 ? fromDisplay(editValue) : editValue;
    editMin = rawMin;
    editMax = rawMax;
    return answer;
}

std::string VTDecSuffixConvert1::editText(int *selStart, int *selLength) const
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
