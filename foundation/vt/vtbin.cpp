#include "foundation/vt/vtbin.h"

#include "foundation/vt/vtsteps.h"

#include <algorithm>

namespace {

std::string binText(uint32_t value, int minDigits)
{
    std::string text;
    while (value != 0 || int(text.size()) < minDigits) {
        text.push_back(char('0' + (value & 1)));
        value >>= 1;
    }
    std::reverse(text.begin(), text.end());
    return text;
}

} // namespace

VTBin::VTBin(uint8_t minDigits_) : minDigits(minDigits_)
{
}

std::string VTBin::toString(uint32_t value) const
{
    return binText(value, minDigits);
}

const uint32_t *VTBin::steps() const
{
    return vtUnitSteps;
}

bool VTBin::isSigned() const
{
    return false;
}

bool VTBin::key(uint8_t command) const
{
    switch (command) {
    case 0: {
        const bool ok = clampEditValue(false);
        int digits = 1;
        for (uint32_t v = editValue >> 1; v != 0; v >>= 1)
            ++digits;
        // A u32 has 32 bits, places 0..31.
        editCursor = uint8_t(std::min(std::max(digits, minDigits - 1), 31));
        return ok;
    }
    case 1:
    case 2: {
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
        return true;
    }
    case 3:
        if (editCursor < 31 && (uint64_t(1) << (editCursor + 1)) <= editMax)
            ++editCursor;
        return true;
    case 4:
    case 5:
        if (editCursor > 0)
            --editCursor;
        return true;
    default:
        return false;
    }
}

std::string VTBin::editText(int *selStart, int *selLength) const
{
    const std::string text = binText(editValue, std::max<int>(editCursor + 1, minDigits));
    setSelection(selStart, selLength, std::max(0, int(text.size()) - editCursor - 1), 1);
    return text;
}
