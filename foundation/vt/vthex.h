/*
 * Fixes VTRadix at 4 bits a digit, leaving range and cursor handling to the base.
 */
#pragma once

#include "foundation/vt/vtradix.h"

// Upper-case hexadecimal digits, no prefix.
class VTHex : public VTRadix
{
public:
    explicit VTHex(uint8_t minDigits = 0);

    const uint32_t *steps() const override;

protected:
    void stepDigit(uint8_t command) const override;
};
