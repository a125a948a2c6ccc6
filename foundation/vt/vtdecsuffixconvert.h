#pragma once

#include "foundation/vt/vtdecsuffix.h"

// A decimal of a conversion of the raw value; the editor works on the converted (display) value.
class VTDecSuffixConvert : public VTDecSuffix
{
public:
    std::string toString(uint32_t value) const override;
    std::string editText(int *selStart, int *selLength) const override;
    bool key(uint8_t command) const override;

    virtual uint32_t toDisplay(uint32_t raw) const = 0;
    virtual uint32_t fromDisplay(uint32_t display) const = 0;

protected:
    using VTDecSuffix::VTDecSuffix;

    // False where the conversion cannot be turned back (a flat one): the edited value then
    // stays as the editor left it.
    virtual bool invertible() const = 0;
};
