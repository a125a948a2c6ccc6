/*
 * Forwards each call to the item chosen at that moment. The selector is read anew every time, so a
 * change of *selector takes effect at the next call, and both it and the items must outlive this
 * object.
 */
#include "foundation/vt/vtvariant.h"

#include <utility>

VTVariant::VTVariant(const uint32_t *selector_, std::vector<const VT *> items_)
    : selector(selector_), items(std::move(items_))
{
}

// Null stands for no selector, an index past the list or a null entry; the callers test for it and
// fall back to neutral answers.
const VT *VTVariant::selected() const
{
    if (!selector || *selector >= items.size())
        return nullptr;
    return items[*selector];
}

std::string VTVariant::toString(uint32_t value) const
{
    const VT *item = selected();
    return item ? item->toString(value) : std::string();
}

std::string VTVariant::editText(int *selStart, int *selLength) const
{
    const VT *item = selected();
    if (item)
        return item->editText(selStart, selLength);
    // Without an item the selection is still set, to an empty one at the start.
    setSelection(selStart, selLength, 0, 0);
    return std::string();
}

const char *VTVariant::suffix() const
{
    const VT *item = selected();
    return item ? item->suffix() : nullptr;
}

const uint32_t *VTVariant::steps() const
{
    const VT *item = selected();
    return item ? item->steps() : nullptr;
}

bool VTVariant::isSigned() const
{
    const VT *item = selected();
    // With nothing selected the value counts as signed.
    return item ? item->isSigned() : true;
}

bool VTVariant::key(uint8_t command) const
{
    const VT *item = selected();
    return item ? item->key(command) : false;
}
