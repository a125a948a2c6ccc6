/*
 * Shows degrees Celsius with four decimals: 21.5 scales to 215000, reading 21.5000.
 */
#pragma once

#include "foundation/vt/vt_double.h"

namespace MyPdf {

class VT_Temperature4 : public VT_Double
{
public:
    VT_Temperature4() : VT_Double("\xB0" "C", 10000.0, 4, 1, 1, 1) {}
};

} // namespace MyPdf
