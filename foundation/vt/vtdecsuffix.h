#pragma once

#include "foundation/vt/vtdec.h"

// A decimal with a unit text (Windows-1251).
class VTDecSuffix : public VTDec
{
public:
    VTDecSuffix(std::string suffixText, uint8_t decimals = 0, uint8_t signMode = 1,
                uint8_t minDigits = 1, uint8_t stepEditing = 1);

    const char *suffix() const override;

    const std::string suffixText;
};
