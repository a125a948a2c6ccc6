#include "foundation/vt/vt_double.h"

#include "foundation/bytes.h"

#include <utility>

namespace MyPdf {

VT_Double::VT_Double(std::string suffixText_, double scale_, uint8_t decimals_, uint8_t signMode_,
                     uint8_t minDigits_, uint8_t stepEditing_)
    : VTDecSuffix(std::move(suffixText_), decimals_, signMode_, minDigits_, stepEditing_),
      scale(scale_)
{
}

std::string VT_Double::toString(double value) const
{
    // NaN and values beyond the 32-bit range are clamped instead of being converted undefined.
    return formatValue(uint32_t(roundToInt(value * scale)), false);
}

} // namespace MyPdf
