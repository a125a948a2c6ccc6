/*
 * Gives value types their default editing behaviour: an empty selection, no unit and no response
 * to keys. beginEdit fills the shared edit state first, because the virtual key(0) it ends with
 * works on that state.
 */
#include "foundation/vt/vt.h"

std::string VT::editText(int *selStart, int *selLength) const
{
    setSelection(selStart, selLength, 0, 0);
    return toString(editValue);
}

const char *VT::suffix() const
{
    return nullptr;
}

bool VT::key(uint8_t) const
{
    return false;
}

bool VT::beginEdit(uint32_t value, uint32_t min, uint32_t max) const
{
    editValue = value;
    editMin = min;
    editMax = max;
    return key(0);
}

bool VT::clampEditValue(bool isSigned)
{
    const int64_t mn = asNumber(editMin, isSigned);
    const int64_t mx = asNumber(editMax, isSigned);
    int64_t v = asNumber(editValue, isSigned);
    // The minimum is applied last and so wins in a reversed range: 5 with minimum 10 and maximum 3
    // becomes 10, and the answer is false.
    if (v > mx)
        v = mx;
    if (v < mn)
        v = mn;
    editValue = uint32_t(v);
    return mn <= mx;
}

void VT::setSelection(int *selStart, int *selLength, int start, int length)
{
    if (selStart)
        *selStart = start;
    if (selLength)
        *selLength = length;
}
