#pragma once

#include "foundation/vt/vt.h"

// Unsigned digits of a power-of-two radix (1 or 4 bits a digit), no prefix, upper case.
class VTRadix : public VT
{
public:
    std::string toString(uint32_t value) const override;
    std::string editText(int *selStart, int *selLength) const override;
    bool isSigned() const override;
    bool key(uint8_t command) const override;

    const uint8_t minDigits;

protected:
    VTRadix(uint8_t bitsPerDigit, uint8_t minDigits);

    // Up (1) or down (2) on the digit under the cursor.
    virtual void stepDigit(uint8_t command) const = 0;

    const uint8_t bitsPerDigit;
    // Leftmost cursor place: a u32 has 32 / bitsPerDigit digits.
    const uint8_t maxCursor;
};
