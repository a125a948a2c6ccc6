/*
 * Shows degrees Celsius with one decimal: -3.26 scales to -33, reading -3.3.
 */
#pragma once

#include "foundation/vt/vt_double.h"

namespace MyPdf {

class VT_Temperature1 : public VT_Double
{
public:
    VT_Temperature1() : VT_Double("\xB0" "C", 10.0, 1, 1, 1, 1) {}
};

} // namespace MyPdf
