/*
 * Formats a raw 32-bit value as a decimal and runs its editor. formatValue builds the text from
 * the lowest digit up, for display and for editing alike; decKey either steps the whole value or
 * changes one digit, as stepEditing says. The cursor counts digits from the right, 0 being the
 * lowest raw digit. It lives in the shared edit state with the value, range and sign, so command 0
 * has to run before the others.
 */
#include "foundation/vt/vtdec.h"

#include "foundation/vt/vtsteps.h"

#include <algorithm>

VTDec::VTDec(uint8_t decimals_, uint8_t signMode_, uint8_t minDigits_, uint8_t stepEditing_)
    : decimals(decimals_), signMode(signMode_), minDigits(minDigits_), stepEditing(stepEditing_)
{
}

std::string VTDec::toString(uint32_t value) const
{
    return formatValue(value, false);
}

const uint32_t *VTDec::steps() const
{
    return vtDecSteps;
}

bool VTDec::isSigned() const
{
    return signMode != 0;
}

int64_t VTDec::pow10(int exponent)
{
    // The cap of 18 keeps the power within 64 bits, and an exponent of zero or less gives 1.
    int64_t p = 1;
    for (int i = 0; i < exponent && i < 18; ++i)
        p *= 10;
    return p;
}

int VTDec::decimalDigits(uint64_t value)
{
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

std::string VTDec::formatValue(uint32_t v, bool editForm) const
{
    const bool sgn = isSigned();
    const bool negative = sgn && int32_t(v) < 0;
    // Widened before negation, since -2147483648 has no positive counterpart in 32 bits.
    uint64_t magnitude = negative ? uint64_t(-int64_t(int32_t(v))) : uint64_t(v);
    int n = minDigits;
    if (editForm) {
        // Zeros are added up to the cursor so that its digit can be seen. The sign place needs no
        // digit: with a three-digit range, minDigits 1 and cursor 3, n falls from 4 to 3.
        n = std::max<int>(minDigits, editCursor + 1);
        if (sgn && rangeDigits() < n)
            --n;
    }
    std::string text;
    // Running to i == decimals guarantees a digit before the point: 5 with two decimals becomes
    // "0.05".
    for (int i = 0; i <= decimals || i < n || magnitude != 0; ++i) {
        if (decimals > 0 && i == decimals)
            text.push_back('.');
        text.push_back(char('0' + magnitude % 10));
        magnitude /= 10;
    }
    // The editor shows a sign even for positive values, and editNegative lets a zero carry a minus
    // that the value itself cannot hold.
    if (editForm && sgn)
        text.push_back((negative || editNegative) ? '-' : '+');
    else if (negative)
        text.push_back('-');
    else if (signMode == 2)
        text.push_back('+');
    std::reverse(text.begin(), text.end());
    return text;
}

int VTDec::rangeDigits() const
{
    const bool sgn = isSigned();
    auto magnitude = [sgn](uint32_t raw) {
        const int64_t n = asNumber(raw, sgn);
        return uint64_t(n < 0 ? -n : n);
    };
    const uint64_t largest = std::max({magnitude(editMin), magnitude(editMax), magnitude(editValue)});
    return decimalDigits(largest);
}

int VTDec::maxCursor() const
{
    int c = std::max<int>(minDigits, rangeDigits()) - 1;
    if (isSigned() && stepEditing == 0)
        ++c;
    return c;
}

bool VTDec::key(uint8_t command) const
{
    return decKey(command, 1);
}

std::string VTDec::editText(int *selStart, int *selLength) const
{
    return decEditText(selStart, selLength, 1);
}

bool VTDec::decKey(uint8_t command, int64_t stepArgument) const
{
    // Lowest place the cursor can be moved right to: an argument of 100 gives 2, as finer places
    // would be smaller than one step.
    const int stepTop = stepArgument > 0 ? decimalDigits(uint64_t(stepArgument)) - 1 : 0;
    switch (command) {
    case 0: {
        const bool ok = clampEditValue(isSigned());
        // Whole-value editing starts at the smallest useful step, digit editing at the leftmost
        // place.
        editCursor = uint8_t(stepEditing != 0 ? stepTop : std::min(maxCursor(), 255));
        editNegative = isSigned() && int32_t(editValue) < 0;
        return ok;
    }
    case 1:
    case 2:
        if (stepEditing != 0)
            return wholeValueStep(command == 1, stepArgument);
        digitEdit(command == 1);
        return false;
    case 3:
        if (editCursor < maxCursor())
            ++editCursor;
        return true;
    case 4:
    case 5:
        if (editCursor > stepTop)
            --editCursor;
        return true;
    default:
        return false;
    }
}

bool VTDec::wholeValueStep(bool up, int64_t stepArgument) const
{
    const bool sgn = isSigned();
    // The step is the cursor's power of ten but never less than the argument: with argument 25,
    // cursor 1 steps by 25 and cursor 2 by 100. The exponent stops at 9, the highest decimal place
    // of a 32-bit value.
    const int64_t s = std::max<int64_t>(stepArgument, pow10(std::min<int>(editCursor, 9)));
    const int64_t v = asNumber(editValue, sgn);
    const int64_t mn = asNumber(editMin, sgn);
    const int64_t mx = asNumber(editMax, sgn);
    int64_t r;
    if (up) {
        if (editValue == editMax)
            return false;
        // A last step that is too long lands exactly on the limit. The sums are 64-bit, so they
        // cannot wrap near the ends of the 32-bit range.
        if (v >= mx - s)
            r = mx;
        else if (sgn && -s < v && v < 0)
            r = std::min(-v, mx); // mirrors to the positive side instead of crossing zero
        else
            r = v + s;
    } else {
        if (editValue == editMin)
            return false;
        if (v <= mn + s)
            r = mn;
        else if (sgn && 0 < v && v < s)
            r = -v >= mn ? -v : mn;
        else
            r = v - s;
    }
    editValue = uint32_t(r);
    // The shown sign follows the value; otherwise a value stepped across zero kept its old sign.
    editNegative = sgn && r < 0;
    return true;
}

void VTDec::digitEdit(bool up) const
{
    const bool sgn = isSigned();
    const int64_t v = asNumber(editValue, sgn);
    const int64_t mn = asNumber(editMin, sgn);
    const int64_t mx = asNumber(editMax, sgn);

    // Above the digits lies the sign place, where up and down both negate the value and clamp it:
    // in -50..100, 80 becomes -50.
    if (sgn && editCursor >= rangeDigits()) {
        int64_t r = -v;
        if (r > mx)
            r = mx;
        if (r < mn)
            r = mn;
        editValue = uint32_t(r);
        if (r == 0 && mn < 0 && 0 <= mx)
            editNegative = !editNegative; // lets the user choose the sign of a zero
        else
            editNegative = r < 0;
        return;
    }

    const int64_t p = pow10(std::min<int>(editCursor, 9));
    int64_t m, lo, hi;
    // The digit is changed on the magnitude m, with bounds for the current sign, so up raises the
    // shown digit of a negative value too. In -50..200 with a minus sign, lo is 0 and hi is 50.
    if (!sgn) {
        m = v;
        lo = mn;
        hi = mx;
    } else if (!editNegative) {
        m = v;
        lo = std::max<int64_t>(mn, 0);
        hi = std::max<int64_t>(mx, 0);
    } else {
        m = -v;
        lo = std::max<int64_t>(-mx, 0);
        hi = std::max<int64_t>(-mn, 0);
    }
    const int64_t d = (m / p) % 10;
    const int64_t dlo = (lo / p) % 10;
    const int64_t dhi = (hi / p) % 10;
    int64_t r;
    if (up) {
        if (d < 9) {
            // With bounds 0..250 and the cursor on the hundreds, 190 cannot become 290 and goes to
            // 250; 205 already has the limit's digit, so it wraps to 5.
            if (m + p <= hi)
                r = m + p;
            else if (d == dhi)
                r = std::max(lo, m - (d - dlo) * p);
            else
                r = hi;
        } else {
            // Nine wraps to zero, or to the lower bound's digit if that falls too low: on the
            // tens, 195 becomes 105, but with lo 120 it becomes 125.
            r = m - 9 * p;
            if (r < lo)
                r = std::max(lo, m - (9 - dlo) * p);
        }
    } else {
        // Zero wraps to nine if that fits, otherwise to the upper bound's digit or the bound
        // itself. With hi 250, the tens of 105 go to 195, while 205 fits neither 295 nor 255 and
        // becomes 250. Place 9 is left out because nine of its units exceed 32 bits.
        if (d == 0 && editCursor < 9) {
            if (m + 9 * p <= hi)
                r = m + 9 * p;
            else if (m + dhi * p <= hi)
                r = m + dhi * p;
            else
                r = hi;
        } else {
            if (m - p >= lo && m - p >= 0)
                r = m - p;
            else if (d == dlo)
                r = std::min(hi, m + (dhi - d) * p);
            else
                r = lo;
        }
    }
    // Puts the sign back on the magnitude.
    editValue = uint32_t(sgn && editNegative ? -r : r);
}

std::string VTDec::decEditText(int *selStart, int *selLength, int64_t stepArgument) const
{
    const std::string text = formatValue(editValue, true);
    const int length = int(text.size());
    const int c = editCursor;
    const bool pointInside = decimals > 0 && c >= decimals;
    // Turns a place counted from the right into an index from the left, allowing for the point: in
    // "+12.34" cursor 2 gives 6 - 2 - 1 - 1 = 2, the digit 2.
    int start = length - c - 1 - (pointInside ? 1 : 0);
    // A step at least as large as the cursor's place can change the lower digits as well, so the
    // selection then runs to the end of the text.
    int selected = stepArgument < pow10(std::min(c, 9)) ? 1 : c + 1 + (pointInside ? 1 : 0);
    start = std::clamp(start, 0, length);
    selected = std::clamp(selected, 0, length - start);
    setSelection(selStart, selLength, start, selected);
    return text;
}
