#pragma once

#include "devices/ds1922/tabletdevice_ds1922.h"
#include "tests/support/imagefields.h"

#include <QDateTime>
#include <QVector>

#include <memory>

// A DS1922L mission started upon a temperature alarm, stopped and read: interval 10
// minutes, thresholds -11 °C / 59 °C (codes 60 / 200), the alarm sample and the two counted
// samples after it all below the low threshold (-21, -20.5, -20 °C). The logger counts 2
// samples, its log holds 3 entries spanning 20 minutes, from 2024-05-06 08:00:10.
namespace alarmstart {

inline const QVector<short> &rom()
{
    static const QVector<short> code{0x41, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x89};
    return code;
}

inline QVector<uchar> image()
{
    QVector<uchar> m(0x3000, 0);
    putBcd(m, 0x200, {35, 20, 10, 6, 5, 24}); // clock 2024-05-06 10:20:35
    m[0x206] = 10;                            // minutes
    m[0x208] = 60;
    m[0x209] = 200;
    m[0x210] = 0x03;
    m[0x212] = 0x01;
    m[0x213] = 0xE1;                        // start upon alarm, 8-bit temperature
    m[0x214] = 0x01;                        // low alarm seen
    m[0x215] = 0x00;                        // stopped, log not cleared
    putBcd(m, 0x219, {10, 0, 8, 6, 5, 24}); // stamp 2024-05-06 08:00:10
    m[0x220] = 2;                           // mission counter
    m[0x223] = 40;                          // device counter
    m[0x226] = 0x40;                        // DS1922L
    m[0x1000] = 40;
    m[0x1001] = 41;
    m[0x1002] = 42;
    return m;
}

// The logger object as the data file's driver makes it.
inline std::unique_ptr<TabletDevice> logger()
{
    QVector<uchar> data = image();
    return std::unique_ptr<TabletDevice>(TabletDevice_DS1922::createFromData(rom(), data));
}

} // namespace alarmstart
