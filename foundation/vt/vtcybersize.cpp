/*
 * Formats a byte count by trying the units from the largest down, so the first exact divisor
 * decides and no digits are lost: 2048 reads "2 KiB", while 1536 reads "1536 B". Zero passes the
 * first test and reads "0 GiB".
 */
#include "foundation/vt/vtcybersize.h"

#include "foundation/vt/vtdec.h"
#include "foundation/vt/vtsteps.h"

std::string VTCyberSize::toString(uint32_t value) const
{
    // Unsigned, so that counts above 2147483647 don't come out negative.
    const VTDec number(0, 0, 1);
    if (value % (1u << 30) == 0)
        return number.toString(value >> 30) + " GiB";
    if (value % (1u << 20) == 0)
        return number.toString(value >> 20) + " MiB";
    if (value % (1u << 10) == 0)
        return number.toString(value >> 10) + " KiB";
    return number.toString(value) + " B";
}

std::string VTCyberSize::editText(int *selStart, int *selLength) const
{
    setSelection(selStart, selLength, 0, 0);
    return toString(editValue);
}

const uint32_t *VTCyberSize::steps() const
{
    return vtUnitSteps;
}

bool VTCyberSize::isSigned() const
{
    return false;
}
