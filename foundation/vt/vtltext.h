#pragma once

#include "foundation/vt/vtenum.h"

// A caption chosen by index (e.g. by the report language); not editable.
class VTLText : public VTEnum
{
public:
    using VTEnum::VTEnum;

    bool key(uint8_t command) const override;
};
