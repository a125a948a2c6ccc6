#pragma once

#include "foundation/vt/vt.h"

// Date and time of seconds since 2000-01-01 00:00:00; flags choose the parts:
// 0x01 weekday, 0x02 day, 0x04 month, 0x08 century "20" (with 0x10), 0x10 year, 0x20 hour,
// 0x40 minute, 0x80 second. Values past 2099 read "Ошибка".
class VTDateTime : public VT
{
public:
    explicit VTDateTime(uint8_t flags);

    std::string toString(uint32_t value) const override;
    std::string editText(int *selStart, int *selLength) const override;
    const uint32_t *steps() const override;
    bool isSigned() const override;
    bool key(uint8_t command) const override;

    const uint8_t flags;

private:
    int fieldCount() const;
    int dateFieldCount() const;
    void stepField(int delta) const;
};
