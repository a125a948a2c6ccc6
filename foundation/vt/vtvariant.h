#pragma once

#include "foundation/vt/vt.h"

#include <vector>

// Acts as the item that *selector chooses; the selector and the items are owned elsewhere.
class VTVariant : public VT
{
public:
    VTVariant(const uint32_t *selector, std::vector<const VT *> items);

    std::string toString(uint32_t value) const override;
    std::string editText(int *selStart, int *selLength) const override;
    const char *suffix() const override;
    const uint32_t *steps() const override;
    bool isSigned() const override;
    bool key(uint8_t command) const override;

    const uint32_t *const selector;
    const std::vector<const VT *> items;

private:
    const VT *selected() const;
};
