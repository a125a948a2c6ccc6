#pragma once

#include "foundation/vt/vt.h"

// A byte count in the largest unit that divides it exactly: " GiB", " MiB", " KiB" or " B".
class VTCyberSize : public VT
{
public:
    std::string toString(uint32_t value) const override;
    std::string editText(int *selStart, int *selLength) const override;
    const uint32_t *steps() const override;
    bool isSigned() const override;
};
