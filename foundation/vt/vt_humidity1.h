/*
 * Shows a percentage with one decimal: 45.67 scales to 457, reading 45.7.
 */
#pragma once

#include "foundation/vt/vt_double.h"

namespace MyPdf {

class VT_Humidity1 : public VT_Double
{
public:
    VT_Humidity1() : VT_Double("%", 10.0, 1, 1, 1, 1) {}
};

} // namespace MyPdf
