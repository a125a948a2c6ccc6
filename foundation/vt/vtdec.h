#pragma once

#include "foundation/vt/vt.h"

// Decimal text with a fixed number of decimals, a sign rule and a least digit count.
class VTDec : public VT
{
public:
    // signMode: 0 unsigned; 1 signed, '-' for negative values; 2 signed, '-' or '+'.
    // stepEditing: non-zero steps the whole value in the editor, 0 edits digit by digit.
    explicit VTDec(uint8_t decimals = 0, uint8_t signMode = 1, uint8_t minDigits = 1,
                   uint8_t stepEditing = 1);

    std::string toString(uint32_t value) const override;
    std::string editText(int *selStart, int *selLength) const override;
    const uint32_t *steps() const override;
    bool isSigned() const override;
    bool key(uint8_t command) const override;

    std::string formatValue(uint32_t value, bool editForm) const;
    // Decimal digits (1..10) of the largest of editMin, editMax and editValue.
    int rangeDigits() const;
    // Leftmost cursor place; one more (the sign) for a signed class edited digit by digit.
    int maxCursor() const;

    const uint8_t decimals;
    const uint8_t signMode;
    const uint8_t minDigits;
    const uint8_t stepEditing;

protected:
    // The editor on the current edit state with a given step argument (the display value of
    // one raw unit).
    bool decKey(uint8_t command, int64_t stepArgument) const;
    std::string decEditText(int *selStart, int *selLength, int64_t stepArgument) const;
    static int64_t pow10(int exponent);
    static int decimalDigits(uint64_t value);

private:
    bool wholeValueStep(bool up, int64_t stepArgument) const;
    void digitEdit(bool up) const;
};
