#include "foundation/vt/vthex.h"

#include "foundation/vt/vtsteps.h"

#include <algorithm>

namespace {

std::string hexText(uint32_t value, int minDigits)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    while (value != 0 || int(text.size()) < minDigits) {
        text.push_back(digits[value & 0xF]);
        value >>= 4;
    }
    std::reverse(text.begin(), text.end());
    return text;
}

} // namespace

VTHex::VTHex(uint8_t minDigits_) : minDigits(minDigits_)
{
}

std::string VTHex::toString(uint32_t value) const
{
    return hexText(value, minDigits);
}

const uint32_t *VTHex::steps() const
{
    return vtHexSteps;
}

bool VTHex::isSigned() const
{
    return false;
}

bool VTHex::key(uint8_t command) const
{
    switch (command) {
    case 0: {
        const bool ok = clampEditValue(false);
        int digits = 1;
        for (uint32_t v = editValue >> 4; v != 0; v >>= 4)
            ++digits;
        // A u32 has eight digits, places 0..7.
        editCursor = uint8_t(std::min(std::max(digits, minDigits - 1), 7));
        return ok;
    }
    case 1:
    case 2: {
        const int shift = 4 * std::min<int>(editCursor, 7);
        const uint32_t digit = (editValue >> shift) & 0xF;
        const uint32_t next = (command == 1 ? digit + 1 : digit + 15) & 0xF;
        editValue = (editValue & ~(uint32_t(0xF) << shift)) | (next << shift);
        return true;
    }
    case 3:
        if (editCursor < 7 && (uint64_t(1) << (4 * (editCursor + 1))) <= editMax)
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

std::string VTHex::editText(int *selStart, int *selLength) const
{
    const std::string text = hexText(editValue, std::max<int>(editCursor + 1, minDigits));
    setSelection(selStart, selLength, std::max(0, int(text.size()) - editCursor - 1), 1);
    return text;
}
