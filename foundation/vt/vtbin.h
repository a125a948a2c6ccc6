/*
 * Edits a value bit by bit, both step commands flipping the bit under the cursor.
 */
#pragma once

#include "foundation/vt/vtradix.h"

// Binary digits, no prefix.
class VTBin : public VTRadix
{
public:
    explicit VTBin(uint8_t minDigits = 0);

    const uint32_t *steps() const override;

protected:
    void stepDigit(uint8_t command) const override;
};
