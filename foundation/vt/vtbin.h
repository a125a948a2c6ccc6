#pragma once

#include "foundation/vt/vt.h"

// Binary digits, no prefix.
class VTBin : public VT
{
public:
    explicit VTBin(uint8_t minDigits = 0);

    std::string toString(uint32_t value) const override;
    std::string editText(int *selStart, int *selLength) const override;
    const uint32_t *steps() const override;
    bool isSigned() const override;
    bool key(uint8_t command) const override;

    const uint8_t minDigits;
};
