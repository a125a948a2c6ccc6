#pragma once

#include <cstdint>
#include <string>

// A formatting rule that turns a raw 32-bit value into Windows-1251 text, with its unit, its
// natural step sizes for chart axes and a keyboard-style editor.
class VT
{
public:
    virtual ~VT() = default;

    virtual std::string toString(uint32_t value) const = 0;
    // Text being edited; *selStart and *selLength mark the characters under the cursor.
    virtual std::string editText(int *selStart, int *selLength) const;
    // Unit text, or null.
    virtual const char *suffix() const;
    // Step table (count first, see vtsteps.h).
    virtual const uint32_t *steps() const = 0;
    virtual bool isSigned() const = 0;
    // 0 start, 1 up, 2 down, 3 cursor left, 4 and 5 cursor right.
    virtual bool key(uint8_t command) const;
    virtual bool beginEdit(uint32_t value, uint32_t min, uint32_t max) const;

    // The one edit state shared by every value type: one edit at a time, on the UI thread.
    static inline uint32_t editValue = 0;
    static inline uint32_t editMin = 0;
    static inline uint32_t editMax = 0;
    static inline uint8_t editCursor = 0;
    static inline bool editNegative = false;

protected:
    // The number a raw value stands for, compared as this class's values are.
    static int64_t asNumber(uint32_t raw, bool isSigned)
    {
        return isSigned ? int64_t(int32_t(raw)) : int64_t(raw);
    }
    // Brings editValue into [editMin, editMax]: first down to the maximum, then up to the minimum.
    // Answers editMin <= editMax.
    static bool clampEditValue(bool isSigned);
    static void setSelection(int *selStart, int *selLength, int start, int length);
};
