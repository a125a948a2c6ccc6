/*
 * Formats and edits a 32-bit value digit by digit, where a digit is a fixed group of bits. The
 * cursor counts places from the right, 0 being the lowest digit; key moves it and leaves changing
 * the digit to the subclass's stepDigit. editText pads with zeros up to the cursor, so the
 * selected place always has a character.
 */
#include "foundation/vt/vtradix.h"

#include <algorithm>

namespace {

// Digits come out lowest first and are reversed at the end. 0x1A with 4 bits and minDigits 4 gives
// "001A"; zero with minDigits 0 gives an empty text.
std::string digitText(uint32_t value, int bitsPerDigit, int minDigits)
{
    static const char digits[] = "0123456789ABCDEF";
    const uint32_t mask = (uint32_t(1) << bitsPerDigit) - 1;
    std::string text;
    while (value != 0 || int(text.size()) < minDigits) {
        text.push_back(digits[value & mask]);
        value >>= bitsPerDigit;
    }
    std::reverse(text.begin(), text.end());
    return text;
}

} // namespace

VTRadix::VTRadix(uint8_t bitsPerDigit_, uint8_t minDigits_)
    : minDigits(minDigits_), bitsPerDigit(bitsPerDigit_), maxCursor(uint8_t(32 / bitsPerDigit_ - 1))
{
}

std::string VTRadix::toString(uint32_t value) const
{
    return digitText(value, bitsPerDigit, minDigits);
}

bool VTRadix::isSigned() const
{
    return false;
}

bool VTRadix::key(uint8_t command) const
{
    switch (command) {
    case 0: {
        const bool ok = clampEditValue(false);
        int digits = 1;
        for (uint32_t v = editValue >> bitsPerDigit; v != 0; v >>= bitsPerDigit)
            ++digits;
        // The cursor starts one place left of the highest digit in use, unless minDigits asks for
        // more or maxCursor for less: 0x1A has two digits, so the cursor is 2 and editText shows
        // "01A" with the 0 selected.
        editCursor = uint8_t(std::min(std::max(digits, minDigits - 1), int(maxCursor)));
        return ok;
    }
    case 1:
    case 2:
        stepDigit(command);
        return true;
    case 3:
        // Moves left only while a 1 in the next place would still be within editMax: with editMax
        // 0xFF in hexadecimal the cursor stops at 1, since 0x100 is too large.
        if (editCursor < maxCursor && (uint64_t(1) << (bitsPerDigit * (editCursor + 1))) <= editMax)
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

std::string VTRadix::editText(int *selStart, int *selLength) const
{
    const std::string text =
        digitText(editValue, bitsPerDigit, std::max<int>(editCursor + 1, minDigits));
    setSelection(selStart, selLength, std::max(0, int(text.size()) - editCursor - 1), 1);
    return text;
}
