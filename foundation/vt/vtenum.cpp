/*
 * Maps a contiguous run of integer values to texts: value v shows texts[v - first], for v from
 * first up to but not including end. Both constructors pass their bounds through clippedEnd, which
 * keeps every such index inside the list, so toString and indexOf rely on it without a check of
 * their own. Editing starts with key(0), which narrows the edit range to these bounds before the
 * up and down commands use it.
 */
#include "foundation/vt/vtenum.h"

#include "foundation/bytes.h"
#include "foundation/vt/vtsteps.h"

#include <algorithm>
#include <utility>

namespace {

std::vector<std::string> encodeAll(const QStringList &texts)
{
    std::vector<std::string> out;
    out.reserve(size_t(texts.size()));
    for (const QString &t : texts)
        out.push_back(toCp1251String(t));
    return out;
}

// Adds in 64 bits, because first + count can pass the int16_t range. With first 32760 and 20 texts
// the sum is 32780, so end becomes 32767 and the last value shown is 32766.
int16_t clippedEnd(int16_t first, int16_t end, size_t count)
{
    const int64_t last = int64_t(first) + int64_t(count);
    return int16_t(std::min<int64_t>({int64_t(end), last, INT16_MAX}));
}

} // namespace

// texts must stay declared before end in the class: end is computed from the size of the list
// already stored.
VTEnum::VTEnum(const QStringList &texts_, int16_t first_)
    : texts(encodeAll(texts_)), first(first_), end(clippedEnd(first_, INT16_MAX, texts.size()))
{
}

VTEnum::VTEnum(std::vector<std::string> cp1251Texts, int16_t first_, int16_t end_)
    : texts(std::move(cp1251Texts)), first(first_), end(clippedEnd(first_, end_, texts.size()))
{
}

std::string VTEnum::toString(uint32_t value) const
{
    // The raw value is read as signed, so 0xFFFFFFFF is -1 and finds a text when first is
    // negative.
    const int64_t v = int32_t(value);
    if (v < first || v >= end)
        return std::string();
    return texts[size_t(v - first)];
}

const uint32_t *VTEnum::steps() const
{
    return vtUnitSteps;
}

bool VTEnum::isSigned() const
{
    return true;
}

// The answer is a value, not a list position: with first 5, a match on the third text gives 7.
// Texts at or past end are not searched.
int VTEnum::indexOf(const std::string &text, int defaultValue) const
{
    for (int64_t v = first; v < end; ++v)
        if (texts[size_t(v - first)] == text)
            return int(v);
    return defaultValue;
}

bool VTEnum::key(uint8_t command) const
{
    switch (command) {
    case 0:
        if (int32_t(editMax) > end)
            editMax = uint32_t(int32_t(end));
        if (int32_t(editMin) < first)
            editMin = uint32_t(int32_t(first));
        editCursor = 0;
        return clampEditValue(true);
    case 1: {
        const int32_t v = int32_t(editValue);
        editValue = uint32_t(v <= int32_t(editMin) ? int32_t(end) - 1 : v - 1);
        return true;
    }
    case 2: {
        const int32_t v = int32_t(editValue);
        // editMax is exclusive here: with first 0 and editMax 3, up from 2 goes to 0.
        editValue = uint32_t(int64_t(v) >= int64_t(int32_t(editMax)) - 1 ? int32_t(first) : v + 1);
        return true;
    }
    default:
        return false;
    }
}

std::string VTEnum::editText(int *selStart, int *selLength) const
{
    std::string text = toString(editValue);
    setSelection(selStart, selLength, 0, int(text.size()));
    return text;
}
