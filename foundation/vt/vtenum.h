#pragma once

#include "foundation/vt/vt.h"

#include <QStringList>

#include <vector>

// One text out of a list: the value first shows texts[0], first + 1 texts[1], and so on.
class VTEnum : public VT
{
public:
    // Texts are stored in Windows-1251; end is first + the number of texts.
    VTEnum(const QStringList &texts, int16_t first = 0);
    // Texts already in Windows-1251; end is clipped to first + the number of texts.
    VTEnum(std::vector<std::string> cp1251Texts, int16_t first, int16_t end);

    std::string toString(uint32_t value) const override;
    std::string editText(int *selStart, int *selLength) const override;
    const uint32_t *steps() const override;
    bool isSigned() const override;
    bool key(uint8_t command) const override;

    // Value of the first text equal byte for byte to text (Windows-1251), else defaultValue.
    int indexOf(const std::string &text, int defaultValue) const;

    const std::vector<std::string> texts;
    const int16_t first;
    const int16_t end;
};
