/*
 * Compares the series a DS1922/DS1923 driver shows with the samples the emulated chip recorded.
 * checkLog picks the samples that fit the memory, has Expected turn each into a temperature or
 * humidity, and compares values, start, spacing and end. Expected combines the constants from
 * factsOf with error curves fitted to the chip's calibration page. The log must already be loaded
 * into the driver.
 */
#pragma once

#include "devices/ds1922/tabletdevice_ds1922.h"
#include "ds1922formulas.h"
#include "onewire/emulator/ds1922/ds1922chip.h"

#include <QStringList>
#include <QVector>
#include <QtTest>

#include <cmath>
#include <limits>

// The DS1922/DS1923 log the driver shows, against what the chip logged and the datasheet
// formulas.
namespace ds1922log {

using namespace ds1922formulas;
using onewire::emu::Ds1922Chip;
using Model = Ds1922Chip::Model;

// The logging control's bits: temperature, humidity, and each in 16 bits.
constexpr int kLogT = 0x01;
constexpr int kLogH = 0x02;
constexpr int kT16 = 0x04;
constexpr int kH16 = 0x08;

// What the datasheets give per model: the temperature offset, and the reference, the floor
// and whether the factory correction applies.
struct ModelFacts
{
    int k;
    bool corrected;
    double tr1;
    // Correction applies strictly above this value; minus infinity lets it apply to every finite
    // reading.
    double floor;
};

inline ModelFacts factsOf(Model model)
{
    const double none = -std::numeric_limits<double>::infinity();
    switch (model) {
    case Model::DS1922T:
        return {-1, true, 90.0, none};
    case Model::DS1922E:
        return {14, false, 0.0, none};
    case Model::DS1922F:
        return {14, true, 130.0, 130.0};
    case Model::DS1922L:
    case Model::DS1923:
        break;
    }
    return {-41, true, 60.0, none};
}

// The value the driver must show for a logged sample, by the datasheet formulas.
struct Expected
{
    Expected(Model model, const QByteArray &calibration)
        : model(model)
        , facts(factsOf(model))
        , tErr(temperatureError(calibration, facts.k, facts.tr1))
        , hErr(humidityError(calibration))
    {
    }

    // For a DS1922L, code 0x8480 gives 132 / 2 - 41 + 128 / 512 = 25.25, from which the error at
    // 25.25 is taken.
    double temperature(const Ds1922Chip::LoggedSample &s) const
    {
        const double v = celsius16(s.temperature, facts.k);
        return facts.corrected && v > facts.floor ? v - tErr.at(v) : v;
    }

    // The sensor's own error goes first, then the compensation with the corrected temperature, and
    // the clamp last; another order gives other values.
    double humidity(const Ds1922Chip::LoggedSample &s, bool sixteen) const
    {
        double rh = sixteen ? rh16(s.humidity) : rh8(s.humidity >> 8);
        rh -= hErr.at(rh);
        if (s.hasTemperature)
            rh = compensated(rh, temperature(s));
        return qBound(0.0, rh, 100.0);
    }

    Model model;
    ModelFacts facts;
    Quadratic tErr;
    Quadratic hErr;
};

inline bool near(double a, double b)
{
    // A NaN on either side makes this false, so it is reported as a mismatch.
    return std::fabs(a - b) < 1e-9;
}

inline QStringList failures(const QVector<double> &got, const QVector<double> &want)
{
    QStringList out;
    if (got.size() != want.size())
        out << QStringLiteral("size %1 != %2").arg(got.size()).arg(want.size());
    // The common part is compared even when the sizes differ; five entries end the report.
    for (int i = 0; i < qMin(got.size(), want.size()) && out.size() < 5; ++i) {
        if (!near(got.at(i), want.at(i)))
            out << QStringLiteral("[%1] %2 != %3").arg(i).arg(got.at(i), 0, 'g', 15).arg(want.at(i), 0, 'g', 15);
    }
    return out;
}

// The driver's series against the chip's log: the kept samples, their values and times.
inline void checkLog(const TabletDevice_DS1922 &device, Ds1922Chip &chip,
                     const QVector<Ds1922Chip::LoggedSample> &logged, int control, bool rollover)
{
    const int n = logged.size();
    const int cap = device.capacity();
    const int kept = qMin(n, cap);
    // With 10 samples and room for 8, rollover keeps samples 2 to 9; without it 0 to 7 stay.
    const int firstKept = (rollover && n > cap) ? n - cap : 0;
    const Expected expected(chip.chipModel(), chip.memory(0x240, 32));
    const bool logT = control & kLogT;
    const bool logH = (control & kLogH) && Ds1922Chip::hasHumiditySensor(chip.chipModel());
    QCOMPARE(device.isOverflow(), n > cap);
    QCOMPARE(device.chartCount(), logT && logH ? 2 : 1);
    QVector<double> wantT;
    QVector<double> wantH;
    for (int k = 0; k < kept; ++k) {
        const Ds1922Chip::LoggedSample &s = logged.at(firstKept + k);
        if (logT)
            wantT.append(expected.temperature(s));
        if (logH)
            wantH.append(expected.humidity(s, control & kH16));
    }
    if (logT) {
        const QStringList bad = failures(device.chart(0)->values, wantT);
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral("; "))));
    }
    if (logH) {
        // Humidity moves to chart 0 when temperature is not logged.
        const QStringList bad = failures(device.chart(logT ? 1 : 0)->values, wantH);
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QStringLiteral("; "))));
    }
    if (kept == 0)
        return;
    const qint64 step = device.chartInterval();
    QCOMPARE(device.chartStart(), logged.at(firstKept).rtcTime());
    // About 50 samples are spot-checked: 4096 kept samples give a stride of 82. Below 50, each one
    // is checked.
    for (int k = 0; k < kept; k += 1 + kept / 50)
        QCOMPARE(device.chartStart().addSecs(k * step), logged.at(firstKept + k).rtcTime());
    QCOMPARE(device.measurementEnd(), logged.at(firstKept + kept - 1).rtcTime());
}

} // namespace ds1922log
