/*
 * Adds a unit text to the decimal type. suffix() returns a pointer into the stored string, so it
 * must not outlive the object.
 */
#include "foundation/vt/vtdecsuffix.h"

#include <utility>

VTDecSuffix::VTDecSuffix(std::string suffixText_, uint8_t decimals_, uint8_t signMode_,
                         uint8_t minDigits_, uint8_t stepEditing_)
    : VTDec(decimals_, signMode_, minDigits_, stepEditing_), suffixText(std::move(suffixText_))
{
}

const char *VTDecSuffix::suffix() const
{
    return suffixText.c_str();
}
