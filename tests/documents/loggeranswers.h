/*
 * Checks that a snapshot answers the logger interface as its source did and that acting calls
 * leave it unchanged. compareAll is the entry point: compareCopied compares the copied answers,
 * checkFixed tries the constant answers and the acting calls, and a second compareCopied shows
 * whether those calls left a trace. QtTest macros return from the function that holds them and not
 * from its caller, so after a helper has run, a failure inside it has to be looked for with
 * currentTestFailed().
 */
#pragma once

#include "devices/tabletdevice.h"

#include <QtTest>

#include <cmath>
#include <cstring>

// Walks the logger interface of a snapshot against the logger it was made of (or, after a
// round trip through a file, against the live logger read at the start). Callers check
// QTest::currentTestFailed() afterwards.
namespace answers {

// Exact, bit for bit (a NaN equals a NaN).
inline bool same(double x, double y)
{
    // The byte comparison tells 0.0 from -0.0, which == would not. The isnan branch accepts two
    // NaNs whose payload bits differ.
    return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
}

inline bool sameVector(const QVector<double> &x, const QVector<double> &y)
{
    // The sizes are compared first, so that at(i) on the second vector stays within its range. Two
    // empty vectors are the same.
    if (x.size() != y.size())
        return false;
    for (int i = 0; i < x.size(); ++i) {
        if (!same(x.at(i), y.at(i)))
            return false;
    }
    return true;
}

// Both arguments stand in the macro more than once, so they must have no side effects. Seventeen
// significant digits are enough to tell any two different doubles apart in the message. A failure
// returns from the enclosing function, which therefore has to be void.
#define VL_SAME(x, y) QVERIFY2(answers::same((x), (y)), qPrintable(QStringLiteral(#x " %1 vs %2").arg((x), 0, 'g', 17).arg((y), 0, 'g', 17)))

inline void compareRange(const TabletDevice::Range &x, const TabletDevice::Range &y)
{
    VL_SAME(x.min, y.min);
    VL_SAME(x.max, y.max);
    VL_SAME(x.resolution, y.resolution);
    QCOMPARE(x.rawMin, y.rawMin);
    QCOMPARE(x.rawMax, y.rawMax);
    QCOMPARE(x.shift, y.shift);
    QCOMPARE(x.clamp, y.clamp);
    // The conversions are compared by identity: the snapshot must hold the very function its
    // source holds, not one that computes the same values.
    QVERIFY(x.func_convert == y.func_convert);
    QVERIFY(x.func_inverse == y.func_inverse);
}

// The statistics are compared as stored and not worked out again from the values, so a snapshot
// that recomputed them differently in the last bit would fail.
inline void compareChart(const ChartData &x, const ChartData &y)
{
    QCOMPARE(x.name, y.name);
    QCOMPARE(x.kind, y.kind);
    QVERIFY(sameVector(x.values, y.values));
    QCOMPARE(x.hasThresholds, y.hasThresholds);
    VL_SAME(x.lowThreshold, y.lowThreshold);
    VL_SAME(x.highThreshold, y.highThreshold);
    VL_SAME(x.min, y.min);
    VL_SAME(x.max, y.max);
    VL_SAME(x.average, y.average);
    QCOMPARE(x.lowEpisodes, y.lowEpisodes);
    QCOMPARE(x.highEpisodes, y.highEpisodes);
    QCOMPARE(x.longestLowRun, y.longestLowRun);
    QCOMPARE(x.longestHighRun, y.longestHighRun);
    QCOMPARE(x.totalLow, y.totalLow);
    QCOMPARE(x.totalHigh, y.totalHigh);
}

// The source's image zero-padded to a multiple of 16 bytes.
inline QVector<uchar> paddedImage(const QVector<uchar> &image)
{
    QVector<uchar> padded = image;
    // An image of 20 bytes grows by 16 - 4 = 12 to 32. One of 32 bytes stays as it is, and so does
    // an empty one, since 0 % 16 is 0. Padding twice changes nothing, so the source may itself be
    // a snapshot.
    if (padded.size() % 16 != 0)
        padded.resize(padded.size() + 16 - padded.size() % 16);
    return padded;
}

// Every operation the snapshot copies answers as the source did; a group whose flag the
// source answered false has the initial values.
inline void compareCopied(const TabletDevice &snap, const TabletDevice &src)
{
    QCOMPARE(snap.rom, src.rom);
    QCOMPARE(snap.romString(), src.romString());
    QCOMPARE(snap.rawData(), paddedImage(src.rawData()));
    QCOMPARE(snap.familyName(), src.familyName());
    QCOMPARE(snap.modelName(), src.modelName());
    QCOMPARE(snap.deviceTime(), src.deviceTime());
    // QDateTime's == compares moments, so 12:00 UTC equals 14:00 at an offset of two hours. The
    // time spec needs its own check.
    QCOMPARE(snap.deviceTime().timeSpec(), src.deviceTime().timeSpec());
    QCOMPARE(snap.missionStateText(), src.missionStateText());
    QCOMPARE(snap.isMissionRunning(), src.isMissionRunning());
    QCOMPARE(snap.missionStart(), src.missionStart());
    QCOMPARE(snap.missionEnd(), src.missionEnd());

    QCOMPARE(snap.hasTemperature(), src.hasTemperature());
    // With the flag false the source's getters for this group are not called at all: the
    // conditional operator and && skip them, and the snapshot must hold the defaults.
    const bool t = src.hasTemperature();
    compareRange(snap.temperatureRange(), t ? src.temperatureRange() : TabletDevice::defaultRange);
    // The settings getters are held against the snapshot's own mission values, checked just above,
    // and not against the source's settings, which may differ from its mission.
    compareRange(snap.temperatureRangeForSettings(), snap.temperatureRange());
    QCOMPARE(snap.temperatureAlarms(), t ? src.temperatureAlarms() : Alarms());
    QCOMPARE(snap.temperatureAlarmsSetting(), snap.temperatureAlarms());
    QCOMPARE(snap.temperatureHighAlarmOccurred(), t && src.temperatureHighAlarmOccurred());
    QCOMPARE(snap.temperatureLowAlarmOccurred(), t && src.temperatureLowAlarmOccurred());

    QCOMPARE(snap.hasHumidity(), src.hasHumidity());
    const bool h = src.hasHumidity();
    compareRange(snap.humidityRange(), h ? src.humidityRange() : TabletDevice::defaultRange);
    compareRange(snap.humidityRangeForSettings(), snap.humidityRange());
    QCOMPARE(snap.humidityAlarms(), h ? src.humidityAlarms() : Alarms());
    QCOMPARE(snap.humidityAlarmsSetting(), snap.humidityAlarms());
    QCOMPARE(snap.humidityHighAlarmOccurred(), h && src.humidityHighAlarmOccurred());
    QCOMPARE(snap.humidityLowAlarmOccurred(), h && src.humidityLowAlarmOccurred());

    QCOMPARE(snap.hasLogInfo(), src.hasLogInfo());
    const bool l = src.hasLogInfo();
    QCOMPARE(snap.isOverflow(), l && src.isOverflow());
    QCOMPARE(snap.capacity(), l ? src.capacity() : 0);
    QCOMPARE(snap.capacityForSettings(), snap.capacity());
    QCOMPARE(snap.missionSampleCount(), l ? src.missionSampleCount() : 0);
    QCOMPARE(snap.logSampleCount(), l ? src.logSampleCount() : 0);
    QCOMPARE(snap.totalSampleCount(), l ? src.totalSampleCount() : 0);
    QCOMPARE(snap.interval(), l ? src.interval() : 0);
    QCOMPARE(snap.intervalSetting(), snap.interval());
    QCOMPARE(snap.startDelay(), l ? src.startDelay() : 0);
    QCOMPARE(snap.startDelaySetting(), snap.startDelay());
    QCOMPARE(snap.isRollover(), l && src.isRollover());
    QCOMPARE(snap.rolloverSetting(), snap.isRollover());
    QCOMPARE(snap.measurementStart(), l ? src.measurementStart() : QDateTime());
    QCOMPARE(snap.measurementEnd(), l ? src.measurementEnd() : QDateTime());

    // Null charts of the source are left out and the rest move up. For a source with charts A,
    // null, B the snapshot must count 2 and give B at index 1.
    QVector<const ChartData *> charts;
    if (src.hasCharts()) {
        for (int i = 0; i < src.chartCount(); ++i) {
            if (const ChartData *c = src.chart(i))
                charts.append(c);
        }
    }
    // A source that claims charts but gives none yields a snapshot without charts.
    const bool c = !charts.isEmpty();
    QCOMPARE(snap.hasCharts(), c);
    // The start and the interval are copied under the source's flag, charts or none.
    QCOMPARE(snap.chartStart(), src.hasCharts() ? src.chartStart() : QDateTime());
    QCOMPARE(snap.chartInterval(), src.hasCharts() ? src.chartInterval() : 0);
    QCOMPARE(snap.chartCount(), charts.size());
    for (int i = 0; i < charts.size(); ++i) {
        // The pointer is checked before the next line dereferences it.
        QVERIFY(snap.chart(i));
        compareChart(*snap.chart(i), *charts.at(i));
        // Without this stop the loop would go on to the next chart after compareChart had already
        // failed.
        if (QTest::currentTestFailed())
            return;
    }
    // An index just outside either end must give null.
    QVERIFY(!snap.chart(-1));
    QVERIFY(!snap.chart(charts.size()));

    // The snapshot claims a histogram when the source gave both bins and ranges. With one of them
    // null it answers false, yet still holds the other, as checked below.
    const bool hist = src.hasHistogram() && src.histogramBins() && src.histogramRanges();
    QCOMPARE(snap.hasHistogram(), hist);
    // Name, kind and each vector the source gave are copied under the source's flag.
    const bool asked = src.hasHistogram();
    QCOMPARE(snap.histogramName(), asked ? src.histogramName() : QString());
    QCOMPARE(snap.histogramKind(), asked ? src.histogramKind() : 0);
    // Both pointers must be valid even without a histogram, because they are dereferenced below
    // and compared with empty vectors.
    QVERIFY(snap.histogramBins());
    QVERIFY(snap.histogramRanges());
    const QVector<double> noBins;
    const QVector<QPair<double, double>> noRanges;
    QVERIFY(sameVector(*snap.histogramBins(), asked && src.histogramBins() ? *src.histogramBins() : noBins));
    QCOMPARE(*snap.histogramRanges(), asked && src.histogramRanges() ? *src.histogramRanges() : noRanges);

    const bool alarms = src.hasAlarmLog() && src.alarmLog();
    QCOMPARE(snap.hasAlarmLog(), alarms);
    // The log pointer is never null either; without an alarm log it leads to an empty vector.
    QVERIFY(snap.alarmLog());
    QCOMPARE(*snap.alarmLog(), alarms ? *src.alarmLog() : QVector<QVector<QString>>());

    QCOMPARE(snap.hasComment(), src.hasComment());
    QCOMPARE(snap.comment(), src.hasComment() ? src.comment() : QString());
}

// The answers every snapshot gives whatever it was made of; every acting operation is tried
// and must leave the snapshot as it was.
inline void checkFixed(TabletDevice &snap)
{
    QVERIFY(snap.isSnapshot());
    QVERIFY(!snap.isDevice());
    QVERIFY(!snap.identify());
    QVERIFY(!snap.readStatus());
    QVERIFY(!snap.useSessionPassword());
    QVERIFY(!snap.isReadComplete());
    // Both outputs start with values of their own, true and 77, so that a refused readNext which
    // still wrote to them would be noticed.
    bool complete = true;
    int percent = 77;
    QVERIFY(!snap.readNext(&complete, &percent));
    QCOMPARE(complete, true);
    QCOMPARE(percent, 77);
    QVERIFY(!snap.readTime().isValid());
    QVERIFY(!snap.clockSetting().isValid());
    QVERIFY(!snap.plannedStart().isValid());
    QVERIFY(!snap.plannedBufferFull().isValid());
    // The time offered is a valid one, so the refusal cannot come from a bad argument.
    QVERIFY(!snap.setClockSetting(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)));
    // Addresses are compared here, not contents: the getter must return the shared emptyList
    // itself.
    QCOMPARE(&snap.samplingModes(), &TabletDevice::emptyList);
    QCOMPARE(&snap.temperatureResolutions(), &TabletDevice::emptyList);
    QCOMPARE(&snap.humidityResolutions(), &TabletDevice::emptyList);
    QCOMPARE(&snap.loggingModes(), &TabletDevice::emptyList);
    QCOMPARE(snap.samplingMode(), TabletDevice::SamplingMinutes);
    QVERIFY(!snap.temperatureInSettings());
    QCOMPARE(snap.temperatureResolution(), TabletDevice::Resolution8Bit);
    QVERIFY(!snap.humidityInSettings());
    QCOMPARE(snap.humidityResolution(), TabletDevice::Resolution8Bit);
    // QCOMPARE on doubles is approximate, but against 0.0 its tolerance shrinks to nothing, so
    // zero alone passes.
    QCOMPARE(snap.currentTemperature(), 0.0);
    QCOMPARE(snap.currentHumidity(), 0.0);
    QCOMPARE(snap.loggingMode(), TabletDevice::LoggingBoth);
    QCOMPARE(snap.maxInterval(), 0);
    QCOMPARE(snap.maxStartDelay(), 0);
    QCOMPARE(snap.commentMaxLength(), 0);
    QVERIFY(!snap.hasClockControl());
    QVERIFY(!snap.isClockStopped());
    QVERIFY(!snap.hasPassword());
    QVERIFY(!snap.isPasswordEnabled());
    QVERIFY(!snap.isReadProtected());
    QVERIFY(!snap.hasBatteryVoltage());
    QString error = QStringLiteral("untouched");
    QCOMPARE(snap.batteryVoltage(&error), 0.0);
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(!snap.session);

    // Acting operations: nothing changes.
    QVERIFY(!snap.startMission());
    QVERIFY(!snap.stopMission());
    // The opposite of the present setting is passed, so that a change which took effect would show
    // in the second compareCopied.
    QVERIFY(!snap.setRollover(!snap.isRollover()));
    QVERIFY(!snap.setHibernation(true));
    // These setters answer with something empty, which by itself does not tell whether the value
    // was taken. The second compareCopied decides that.
    QVERIFY(snap.setTemperatureAlarms(Alarms{1, 2}).isEmpty());
    QVERIFY(snap.setHumidityAlarms(Alarms{3, 4}).isEmpty());
    QVERIFY(snap.setInterval(12345).isEmpty());
    QVERIFY(snap.setStartDelay(54321).isEmpty());
    QVERIFY(snap.setComment(QStringLiteral("changed?")).isEmpty());
    // The calls from here on return nothing that could be checked; a lasting effect on the copied
    // answers shows in the walk that follows.
    snap.clearData();
    snap.decode();
    snap.setSamplingMode(TabletDevice::SamplingSeconds);
    snap.setTemperatureResolution(TabletDevice::Resolution16Bit);
    snap.setHumidityResolution(TabletDevice::Resolution16Bit);
    snap.setLoggingMode(TabletDevice::LoggingTemperatureOnly);
    snap.setPasswords(QStringLiteral("a"), QStringLiteral("b"));
}

// Both walks: the copies, then the fixed answers and the acting operations, then the copies
// again (nothing acted on the snapshot).
inline void compareAll(TabletDevice &snap, const TabletDevice &src)
{
    // The copies are checked before anything acts on the snapshot. A difference found here thus
    // comes from the copying, and one found in the last call comes from checkFixed.
    compareCopied(snap, src);
    if (QTest::currentTestFailed())
        return;
    checkFixed(snap);
    if (QTest::currentTestFailed())
        return;
    compareCopied(snap, src);
}

} // namespace answers
