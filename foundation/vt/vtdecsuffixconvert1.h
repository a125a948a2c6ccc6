#pragma once

#include "foundation/vt/vtdecsuffix.h"

// A decimal of raw * mul / div, rounded.
class VTDecSuffixConvert1 : public VTDecSuffix
{
public:
    VTDecSuffixConvert1(std::string suffixText, int32_t div, int32_t mul, uint8_t decimals = 0,
                        uint8_t signMode = 1, uint8_t minDigits = 1, uint8_t stepEditing = 1);

    std::string toString(uint32_t value) const override;
    std::string editText(int *selStart, int *selLength) const override;
    bool key(uint8_t command) const override;

    uint32_t toDisplay(uint32_t raw) const;
    uint32_t fromDisplay(uint32_t display) const;

    const int32_t div;
    const int32_t mul;
};
