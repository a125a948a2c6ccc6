/*
 * Gives VTRadix its 4-bit form, with power-of-two axis steps and a digit step that never carries
 * into the neighbouring digit.
 */
#include "foundation/vt/vthex.h"

#include "foundation/vt/vtsteps.h"

#include <algorithm>

VTHex::VTHex(uint8_t minDigits_) : VTRadix(4, minDigits_)
{
}

const uint32_t *VTHex::steps() const
{
    return vtHexSteps;
}

// The cursor is capped at 7 because a shift of 32 bits is undefined.
void VTHex::stepDigit(uint8_t command) const
{
    // The digit wraps round within itself; the other digits stay.
    const int shift = 4 * std::min<int>(editCursor, 7);
    const uint32_t digit = (editValue >> shift) & 0xF;
    // Adding 15 is subtracting 1 modulo 16, so down from 0 gives F.
    const uint32_t next = (command == 1 ? digit + 1 : digit + 15) & 0xF;
    editValue = (editValue & ~(uint32_t(0xF) << shift)) | (next << shift);
}
