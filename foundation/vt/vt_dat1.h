#pragma once

#include "foundation/vt/vtdecsuffixconvert1.h"

namespace MyPdf {

// A value in 1/10000 units shown with one decimal.
class VT_Dat1 : public VTDecSuffixConvert1
{
public:
    VT_Dat1() : VTDecSuffixConvert1(" ", 1000, 1, 1, 1, 1, 1) {}
};

} // namespace MyPdf
