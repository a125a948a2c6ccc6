#pragma once

#include "devices/ds1922/tabletdevice_ds1922.h"

// What the DS1922/DS1923 tests look at or set up inside the driver object.
struct Ds1922TestAccess
{
    using Driver = TabletDevice_DS1922;

    static QVector<uchar> &image(Driver &d) { return d.image; }
    static Driver::GeneralStatusReg &generalStatus(Driver &d) { return d.generalStatus; }
    static const QVector<ChartData> &charts(const Driver &d) { return d.charts; }
    static const uchar *readPasswordInUse(const Driver &d) { return d.readPasswordInUse; }
    static const uchar *fullPasswordInUse(const Driver &d) { return d.fullPasswordInUse; }
};
