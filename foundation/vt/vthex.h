#pragma once

#include "foundation/vt/vt.h"

// Upper-case hexadecimal digits, no prefix.
class VTHex : public VT
{
public:
    explicit VTHex(uint8_t minDigits = 0);

    std::string toString(uint32_t value) const override;
    std::string editText(int *selStart, int *selLength) const override;
    const uint32_t *steps() const override;
    bool isSigned() const override;
    bool key(uint8_t command) const override;

    const uint8_t minDigits;
};
