/*
 * Runs the decimal editor on converted values by swapping the shared value and range for their
 * display forms around each call. The raw range is put back afterwards; key() converts the edited
 * value back, while editText restores the raw one.
 */
#include "foundation/vt/vtdecsuffixconvert.h"

std::string VTDecSuffixConvert::toString(uint32_t value) const
{
    return formatValue(toDisplay(value), false);
}

bool VTDecSuffixConvert::key(uint8_t command) const
{
    const uint32_t rawMin = editMin, rawMax = editMax;
    editValue = toDisplay(editValue);
    editMin = toDisplay(rawMin);
    editMax = toDisplay(rawMax);
    // Display size of raw value 1: a ratio of 10 to 1 gives 10, which keeps steps from being
    // finer.
    const bool answer = decKey(command, asNumber(toDisplay(1), isSigned()));
    editValue = invertible() ? fromDisplay(editValue) : editValue;
    editMin = rawMin;
    editMax = rawMax;
    return answer;
}

std::string VTDecSuffixConvert::editText(int *selStart, int *selLength) const
{
    // Shows the display value without rounding the raw value being edited.
    const uint32_t rawValue = editValue, rawMin = editMin, rawMax = editMax;
    editValue = toDisplay(rawValue);
    editMin = toDisplay(rawMin);
    editMax = toDisplay(rawMax);
    std::string text = decEditText(selStart, selLength, asNumber(toDisplay(1), isSigned()));
    editValue = rawValue;
    editMin = rawMin;
    editMax = rawMax;
    return text;
}
