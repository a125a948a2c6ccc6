#pragma once

#include "foundation/vt/vtdecsuffixconvert.h"

// A decimal of the line through (x0, y0) and (x1, y1) at the raw value, rounded.
class VTDecSuffixConvert2 : public VTDecSuffixConvert
{
public:
    VTDecSuffixConvert2(std::string suffixText, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        uint8_t decimals = 0, uint8_t signMode = 1, uint8_t minDigits = 1,
                        uint8_t stepEditing = 1);

    uint32_t toDisplay(uint32_t raw) const override;
    uint32_t fromDisplay(uint32_t display) const override;

    const int32_t x0;
    const int32_t y0;
    const int32_t x1;
    const int32_t y1;

protected:
    bool invertible() const override;
};
