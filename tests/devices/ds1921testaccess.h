#pragma once

#include "devices/ds1921/tabletdevice_ds1921.h"

// What the DS1921 tests look at or set up inside the driver object.
struct Ds1921TestAccess
{
    using Driver = TabletDevice_DS1921;

    static Driver::StatusReg &status(Driver &d) { return d.status; }
};
