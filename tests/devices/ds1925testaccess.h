/*
 * Hands DS1925L tests the driver's internals: image and general status as writable references,
 * ranges as read-only references, and control registers as byte copies. The references stay valid
 * only as long as the driver object lives.
 */
#pragma once

#include "devices/ds1925/tabletdevice_ds1925.h"

// What the DS1925L tests look at or set up inside the driver object.
struct Ds1925TestAccess
{
    using Driver = TabletDevice_DS1925;

    static QVector<uchar> &image(Driver &d) { return d.image; }
    static Driver::GeneralStatusReg &generalStatus(Driver &d) { return d.generalStatus; }
    static const TabletDevice::Range &range8(const Driver &d) { return d.range8; }
    static const TabletDevice::Range &range16(const Driver &d) { return d.range16; }
    static uchar alarmEnable(const Driver &d) { return d.alarmEnable.toByte(); }
    static uchar rtcControl(const Driver &d) { return d.rtcControl.toByte(); }
    static uchar missionControl(const Driver &d) { return d.missionControl.toByte(); }
};
