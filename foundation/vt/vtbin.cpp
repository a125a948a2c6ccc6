#include "foundation/vt/vtbin.h"

#include "foundation/vt/vtsteps.h"

#include <algorithm>

VTBin::VTBin(uint8_t minDigits_) : VTRadix(1, minDigits_)
{
}

const uint32_t *VTBin::steps() const
{
    return vtUnitSteps;
}

void VTBin::stepDigit(uint8_t) const
{
    // Up and down both flip the bit, kept within the edit range.
    const uint32_t bit = uint32_t(1) << std::min<int>(editCursor, 31);
    if (editValue & bit) {
        editValue &= ~bit;
        if (editValue < editMin)
            editValue = editMin;
    } else {
        editValue |= bit;
        if (editValue > editMax)
            editValue = editMax;
    }
}
