#pragma once

#include "foundation/vt/vtdecsuffix.h"

namespace MyPdf {

// A measured value shown as a fixed-point decimal: value * scale, rounded half away from zero.
class VT_Double : public VTDecSuffix
{
public:
    VT_Double(std::string suffixText, double scale, uint8_t decimals, uint8_t signMode = 1,
              uint8_t minDigits = 1, uint8_t stepEditing = 1);

    using VTDecSuffix::toString;
    // The number only; the caller appends the unit where it wants it.
    std::string toString(double value) const;

    const double scale;
};

} // namespace MyPdf
