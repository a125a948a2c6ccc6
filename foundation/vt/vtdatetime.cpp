/*
 * Formats and edits a moment given in seconds, one flag byte deciding which parts appear. The
 * shared cursor counts the shown fields from the left, leaving out the weekday and the century.
 * Stepping splits the value into fields, changes the one under the cursor and joins them again,
 * while editText turns the cursor into a character range. The order in kFields, the layout in
 * toString and the arithmetic in editText must therefore agree.
 */
#include "foundation/vt/vtdatetime.h"

#include "foundation/vt/datetimefields.h"
#include "foundation/vt/vtsteps.h"

#include <vector>

namespace {

enum : uint8_t {
    Weekday = 0x01, Day = 0x02, Month = 0x04, Century = 0x08, Year = 0x10,
    Hour = 0x20, Minute = 0x40, Second = 0x80,
};
const uint8_t kFields[6] = {Day, Month, Year, Hour, Minute, Second};

std::string twoDigits(int v)
{
    return std::string{char('0' + (v / 10) % 10), char('0' + v % 10)};
}

// Meant for steps of one: a value past one end lands on the other end, however far past it is, so
// 59 + 1 gives 0.
int wrap(int v, int lo, int hi)
{
    if (v > hi)
        return lo;
    if (v < lo)
        return hi;
    return v;
}

} // namespace

VTDateTime::VTDateTime(uint8_t flags_) : flags(flags_)
{
}

const uint32_t *VTDateTime::steps() const
{
    return vtDateTimeSteps;
}

bool VTDateTime::isSigned() const
{
    return false;
}

std::string VTDateTime::toString(uint32_t value) const
{
    if (value > kVtDateTimeLimit)
        return "\xCE\xF8\xE8\xE1\xEA\xE0"; // Ошибка
    const DateTimeFields f = dateFromSeconds(value);
    struct Part
    {
        std::string text;
        char separator;
    };
    // Each part carries the separator that would follow it, and the joining loop leaves out the
    // last one, so the text never ends in a stray separator.
    std::vector<Part> parts;
    if (flags & Weekday)
        parts.push_back({weekdayName(f.weekday), ' '});
    if (flags & Day)
        parts.push_back({twoDigits(f.day), (flags & Month) ? '.' : ' '});
    if (flags & Month)
        parts.push_back({twoDigits(f.month), (flags & Year) ? '.' : ' '});
    if (flags & Year)
        parts.push_back({std::string((flags & Century) ? "20" : "") + twoDigits(f.year), ' '});
    if (flags & Hour)
        parts.push_back({twoDigits(f.hour), (flags & Minute) ? ':' : ' '});
    if (flags & Minute)
        parts.push_back({twoDigits(f.minute), ':'});
    if (flags & Second)
        parts.push_back({twoDigits(f.second), ' '});
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        text += parts[i].text;
        if (i + 1 < parts.size())
            text.push_back(parts[i].separator);
    }
    return text;
}

int VTDateTime::fieldCount() const
{
    int n = 0;
    for (uint8_t f : kFields)
        n += (flags & f) ? 1 : 0;
    return n;
}

int VTDateTime::dateFieldCount() const
{
    return ((flags & Day) ? 1 : 0) + ((flags & Month) ? 1 : 0) + ((flags & Year) ? 1 : 0);
}

void VTDateTime::stepField(int delta) const
{
    int index = -1;
    uint8_t field = 0;
    for (uint8_t f : kFields) {
        // The index advances only for shown fields, because && skips the increment for the others.
        // With flags 0x66 the year is passed over and cursor 2 picks the hour.
        if ((flags & f) && ++index == editCursor) {
            field = f;
            break;
        }
    }
    DateTimeFields d = dateFromSeconds(editValue);
    int day = d.day, month = d.month, year = d.year;
    switch (field) {
    case Day:
        // Wraps inside the current month without carrying into the next: 28 February 2001 steps up
        // to 1 February 2001.
        day = wrap(day + delta, 1, daysInMonth(d));
        break;
    case Month:
        month = wrap(month + delta, 1, 12);
        break;
    case Year:
        year = wrap(year + delta, 0, 99);
        break;
    case Hour:
        d.hour = uint8_t(wrap(d.hour + delta, 0, 23));
        break;
    case Minute:
        d.minute = uint8_t(wrap(d.minute + delta, 0, 59));
        break;
    case Second:
        d.second = uint8_t(wrap(d.second + delta, 0, 59));
        break;
    default:
        // No shown field lies under the cursor, so the value stays as it is.
        return;
    }
    d.month = uint8_t(month);
    d.year = uint8_t(year);
    // A new month or year may be too short for the old day, so the day is cut to the month's
    // length: 31 January 2001 stepped up by a month becomes 28 February.
    d.day = 1;
    const int length = daysInMonth(d);
    d.day = uint8_t(day > length ? length : day);
    editValue = secondsFromDate(d);
}

bool VTDateTime::key(uint8_t command) const
{
    const int last = fieldCount() - 1;
    const int dates = dateFieldCount();
    const int cursor = editCursor;
    switch (command) {
    case 0: {
        const bool ok = clampEditValue(false);
        // Editing starts on the last date field, or on the first field when no date is shown.
        editCursor = uint8_t(dates > 0 ? dates - 1 : 0);
        return ok;
    }
    case 1:
    case 2:
        stepField(command == 1 ? 1 : -1);
        return false;
    case 3:
        if (editCursor > 0)
            --editCursor;
        return true;
    case 4:
        if (cursor < last)
            ++editCursor;
        // False tells the caller that the cursor was already on the last field.
        return editCursor != cursor;
    case 5:
        // Walks the date fields from right to left and then the time fields from left to right.
        // With three of each, the cursor goes 2, 1, 0, 3, 4, 5 and stays there.
        if (dates == 0) {
            if (cursor < last)
                ++editCursor;
        } else if (cursor == 0) {
            if (last > dates)
                editCursor = uint8_t(dates);
        } else if (cursor < dates) {
            --editCursor;
        } else if (cursor < last) {
            ++editCursor;
        }
        return editCursor != cursor;
    default:
        return false;
    }
}

std::string VTDateTime::editText(int *selStart, int *selLength) const
{
    const std::string text = toString(editValue);
    // A field takes two digits and a separator, hence three characters per cursor place, and a
    // shown weekday shifts everything by three more.
    int start = 3 * editCursor + ((flags & Weekday) ? 3 : 0);
    int length = 2;
    // The century makes the year four characters wide and pushes later fields two to the right. In
    // "05.03.2024 14:07" the hour is cursor 3 and starts at 9 + 2 = 11.
    if ((flags & Century) && (flags & Year)) {
        int yearIndex = ((flags & Day) ? 1 : 0) + ((flags & Month) ? 1 : 0);
        if (editCursor == yearIndex)
            length = 4;
        else if (editCursor > yearIndex)
            start += 2;
    }
    setSelection(selStart, selLength, start, length);
    return text;
}
