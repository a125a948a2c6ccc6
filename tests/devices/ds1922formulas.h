#pragma once

#include <QtGlobal>

#include <cmath>

// The DS1922/DS1923 datasheet formulas, written out apart from the driver, for the tests'
// expected values.
namespace ds1922formulas {

// °C = TRH / 2 + k + TRL / 512 with k = -41 (DS1922L, DS1923), -1 (T), +14 (E, F).
inline double celsius16(int code, int k) { return (code >> 8) / 2.0 + k + (code & 0xFF) / 512.0; }
// %RH = (ADVAL - 0.958) / 0.0307 with ADVAL = HRH * 5.02 / 256 or, from the 16-bit code,
// IVAL * 5.02 / 4096 where IVAL is the code's upper 12 bits.
inline double rh8(int hrh) { return (hrh * 5.02 / 256.0 - 0.958) / 0.0307; }
inline double rh16(int code) { return ((code / 16) * 5.02 / 4096.0 - 0.958) / 0.0307; }

// Humidity compensated for the temperature t of the same sample.
inline double compensated(double rh, double t)
{
    const double d = t - 25.0;
    const double k = t > 15.0 ? 1e-05 : -5e-05;
    return (0.0307 * rh + 0.0035 * d - 4.3e-05 * d * d) / (k * d + 0.0307 - 2e-06 * d * d);
}

// The correction error as a quadratic through three points.
struct Quadratic
{
    double a = 0, b = 0, c = 0;
    double at(double v) const { return a * v * v + b * v + c; }
};

inline Quadratic through(double x1, double y1, double x2, double y2, double x3, double y3)
{
    // Lagrange form expanded into a x^2 + b x + c.
    const double d1 = (x1 - x2) * (x1 - x3);
    const double d2 = (x2 - x1) * (x2 - x3);
    const double d3 = (x3 - x1) * (x3 - x2);
    Quadratic q;
    q.a = y1 / d1 + y2 / d2 + y3 / d3;
    q.b = -(y1 * (x2 + x3) / d1 + y2 * (x1 + x3) / d2 + y3 * (x1 + x2) / d3);
    q.c = y1 * x2 * x3 / d1 + y2 * x1 * x3 / d2 + y3 * x1 * x2 / d3;
    return q;
}

// From the calibration page (32 bytes from 0x240, big-endian words): the temperature error
// through Tr1 (the model's reference, with the error of Tr2), Tr2 and Tr3, and the humidity
// error through the three humidity points.
template <typename Bytes>
int word(const Bytes &page, int offset)
{
    return (int(uchar(page[offset])) << 8) | int(uchar(page[offset + 1]));
}

template <typename Bytes>
Quadratic temperatureError(const Bytes &page, int k, double tr1)
{
    const double tr2 = celsius16(word(page, 0), k);
    const double tc2 = celsius16(word(page, 2), k);
    const double tr3 = celsius16(word(page, 4), k);
    const double tc3 = celsius16(word(page, 6), k);
    return through(tr1, tc2 - tr2, tr2, tc2 - tr2, tr3, tc3 - tr3);
}

template <typename Bytes>
Quadratic humidityError(const Bytes &page)
{
    double x[3];
    double y[3];
    for (int j = 0; j < 3; ++j) {
        x[j] = rh16(word(page, 8 + 4 * j));
        y[j] = rh16(word(page, 10 + 4 * j)) - x[j];
    }
    return through(x[0], y[0], x[1], y[1], x[2], y[2]);
}

} // namespace ds1922formulas
