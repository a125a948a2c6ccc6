/*
 * Supplies a ratio to the converting editor, which asks invertible() before it turns an edited
 * value back.
 */
#pragma once

#include "foundation/vt/vtdecsuffixconvert.h"

// A decimal of raw * mul / div, rounded.
class VTDecSuffixConvert1 : public VTDecSuffixConvert
{
public:
    // The divisor comes first: 1000, 1 divides the raw value by a thousand.
    VTDecSuffixConvert1(std::string suffixText, int32_t div, int32_t mul, uint8_t decimals = 0,
                        uint8_t signMode = 1, uint8_t minDigits = 1, uint8_t stepEditing = 1);

    uint32_t toDisplay(uint32_t raw) const override;
    uint32_t fromDisplay(uint32_t display) const override;

    const int32_t div;
    const int32_t mul;

protected:
    bool invertible() const override;
};
