/*
 * Shows a percentage with four decimals: 45.67 scales to 456700, reading 45.6700.
 */
#pragma once

#include "foundation/vt/vt_double.h"

namespace MyPdf {

class VT_Humidity4 : public VT_Double
{
public:
    VT_Humidity4() : VT_Double("%", 10000.0, 4, 1, 1, 1) {}
};

} // namespace MyPdf
