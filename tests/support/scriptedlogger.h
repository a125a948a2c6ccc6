/*
 * Stands in for a real logger by answering from the public struct `a`, which a test fills in
 * before handing the object to the code under test. Most getters go through one macro that adds
 * their name to `asked` and then return the matching field as it is at that moment. Nothing is
 * computed or cross-checked between fields, so a test can also set up combinations that contradict
 * each other. The free functions at the end help to build ranges and charts for those fields.
 */
#pragma once

#include "devices/tabletdevice.h"
#include "documents/tabletdevice_data.h"

#include <QSet>
#include <QString>

// A logger whose every answer is a field a test sets, for the documents' tests. Each getter
// notes its name in `asked`, so a test can tell which operations a copy asked for. The
// pointer getters answer null while their `has...Pointer` flag is false.
class ScriptedLogger : public TabletDevice
{
public:
    // The default ROM has eight entries, beginning with 0x21. Only the two names are filled in
    // here; the other answers keep the defaults of their fields.
    explicit ScriptedLogger(const QVector<short> &rom = QVector<short>{0x21, 1, 2, 3, 4, 5, 6, 0})
        : TabletDevice(rom, nullptr)
    {
        a.familyName = QStringLiteral("Family");
        a.modelName = QStringLiteral("MODEL");
    }

    // The answers, by the names of the snapshot's copies, and what the pointer getters do.
    struct Answers : TabletDevice_Data::Fields
    {
        // May be shorter than the list of charts: an index beyond its end counts as false, so an
        // empty vector hides no chart.
        QVector<bool> nullCharts; // index i true: chart(i) answers null
        bool hasBinsPointer = true;
        bool hasRangesPointer = true;
        bool hasAlarmLogPointer = true;
    };

    // Public and read afresh on every call, so a change made between two calls shows in the next
    // answer.
    Answers a;
    // Mutable because the const getters write to it. Being a set, it tells whether a getter was
    // called, not how often or in what order.
    mutable QSet<QString> asked;

// The name has to be a string literal, as QStringLiteral takes nothing else. It is typed by hand
// in each getter, so keep it equal to the method's name when renaming.
#define VL_ASK(name) asked.insert(QStringLiteral(name))
    // Hands out a reference into `a`, so the caller sees later changes to the field and must not
    // outlive this object with it.
    const QVector<uchar> &rawData() const override
    {
        VL_ASK("rawData");
        return a.raw;
    }
    QString familyName() const override
    {
        VL_ASK("familyName");
        return a.familyName;
    }
    QString modelName() const override
    {
        VL_ASK("modelName");
        return a.modelName;
    }
    QDateTime deviceTime() const override
    {
        VL_ASK("deviceTime");
        return a.deviceTime;
    }
    // Always an invalid date and time, with no field behind it and no note in `asked`.
    QDateTime clockSetting() const override
    {
        return QDateTime();
    }
    // Reports success but stores nothing: clockSetting() and deviceTime() answer as before.
    bool setClockSetting(const QDateTime &) override
    {
        return true;
    }
    QString missionStateText() const override
    {
        VL_ASK("missionStateText");
        return a.missionStateText;
    }
    bool isMissionRunning() const override
    {
        VL_ASK("isMissionRunning");
        return a.missionRunning;
    }
    // Like stopMission(), reports success without touching a.missionRunning, so isMissionRunning()
    // keeps the value the test set.
    bool startMission() override
    {
        return true;
    }
    bool stopMission() override
    {
        return true;
    }
    QDateTime missionStart() const override
    {
        VL_ASK("missionStart");
        return a.missionStart;
    }
    QDateTime missionEnd() const override
    {
        VL_ASK("missionEnd");
        return a.missionEnd;
    }

    bool hasTemperature() const override
    {
        VL_ASK("hasTemperature");
        return a.hasTemperature;
    }
    const Range &temperatureRange() const override
    {
        VL_ASK("temperatureRange");
        return a.temperatureRange;
    }
    Alarms temperatureAlarms() const override
    {
        VL_ASK("temperatureAlarms");
        return a.temperatureAlarms;
    }
    // A field of its own, not worked out from temperatureAlarms or the charts; a test that wants
    // an alarm to have occurred sets it directly.
    bool temperatureHighAlarmOccurred() const override
    {
        VL_ASK("temperatureHighAlarmOccurred");
        return a.temperatureHighAlarm;
    }
    bool temperatureLowAlarmOccurred() const override
    {
        VL_ASK("temperatureLowAlarmOccurred");
        return a.temperatureLowAlarm;
    }

    bool hasHumidity() const override
    {
        VL_ASK("hasHumidity");
        return a.hasHumidity;
    }
    const Range &humidityRange() const override
    {
        VL_ASK("humidityRange");
        return a.humidityRange;
    }
    Alarms humidityAlarms() const override
    {
        VL_ASK("humidityAlarms");
        return a.humidityAlarms;
    }
    bool humidityHighAlarmOccurred() const override
    {
        VL_ASK("humidityHighAlarmOccurred");
        return a.humidityHighAlarm;
    }
    bool humidityLowAlarmOccurred() const override
    {
        VL_ASK("humidityLowAlarmOccurred");
        return a.humidityLowAlarm;
    }

    bool hasLogInfo() const override
    {
        VL_ASK("hasLogInfo");
        return a.hasLogInfo;
    }
    bool isOverflow() const override
    {
        VL_ASK("isOverflow");
        return a.overflow;
    }
    int capacity() const override
    {
        VL_ASK("capacity");
        return a.capacity;
    }
    // Independent of totalSampleCount and of the number of values in the charts; a test that needs
    // them to agree sets each one.
    int missionSampleCount() const override
    {
        VL_ASK("missionSampleCount");
        return a.missionSampleCount;
    }
    int totalSampleCount() const override
    {
        VL_ASK("totalSampleCount");
        return a.totalSampleCount;
    }
    int interval() const override
    {
        VL_ASK("interval");
        return a.interval;
    }
    int startDelay() const override
    {
        VL_ASK("startDelay");
        return a.startDelay;
    }
    bool isRollover() const override
    {
        VL_ASK("isRollover");
        return a.rollover;
    }
    QDateTime measurementStart() const override
    {
        VL_ASK("measurementStart");
        return a.measurementStart;
    }
    QDateTime measurementEnd() const override
    {
        VL_ASK("measurementEnd");
        return a.measurementEnd;
    }

    // Not derived from the list: it can be true while chartCount() is 0, or false while charts are
    // present.
    bool hasCharts() const override
    {
        VL_ASK("hasCharts");
        return a.hasCharts;
    }
    QDateTime chartStart() const override
    {
        VL_ASK("chartStart");
        return a.chartStart;
    }
    int chartInterval() const override
    {
        VL_ASK("chartInterval");
        return a.chartInterval;
    }
    // Counts hidden charts too, so a caller looping up to this count can meet a null from chart().
    int chartCount() const override
    {
        VL_ASK("chartCount");
        return a.charts.size();
    }
    const ChartData *chart(int index) const override
    {
        VL_ASK("chart");
        // With two charts and nullCharts {false, true}, chart(0) gives a pointer, chart(1) null
        // because it is hidden, and chart(2) and chart(-1) null because they are out of range.
        if (index < 0 || index >= a.charts.size() || (index < a.nullCharts.size() && a.nullCharts.at(index)))
            return nullptr;
        // Points into the vector itself, so adding or removing charts may leave the pointer
        // dangling.
        return &a.charts.at(index);
    }
    bool hasHistogram() const override
    {
        VL_ASK("hasHistogram");
        return a.hasHistogram;
    }
    QString histogramName() const override
    {
        VL_ASK("histogramName");
        return a.histogramName;
    }
    int histogramKind() const override
    {
        VL_ASK("histogramKind");
        return a.histogramKind;
    }
    // Null and an empty vector are different answers: with the flag true and no bins set, the
    // caller gets a pointer to an empty vector. hasHistogram() does not affect either.
    const QVector<double> *histogramBins() const override
    {
        VL_ASK("histogramBins");
        return a.hasBinsPointer ? &a.histogramBins : nullptr;
    }
    const QVector<QPair<double, double>> *histogramRanges() const override
    {
        VL_ASK("histogramRanges");
        return a.hasRangesPointer ? &a.histogramRanges : nullptr;
    }
    bool hasAlarmLog() const override
    {
        VL_ASK("hasAlarmLog");
        return a.hasAlarmLog;
    }
    const QVector<QVector<QString>> *alarmLog() const override
    {
        VL_ASK("alarmLog");
        return a.hasAlarmLogPointer ? &a.alarmLog : nullptr;
    }
    bool hasComment() const override
    {
        VL_ASK("hasComment");
        return a.hasComment;
    }
    // Returns the text even when hasComment() answers false.
    QString comment() const override
    {
        VL_ASK("comment");
        return a.comment;
    }
#undef VL_ASK
};

// Conversions of a test range: raw codes are half degrees (or half percent).
inline double halfCode(int raw)
{
    // Dividing by 2.0 keeps the half: code 43 gives 21.5.
    return raw / 2.0;
}
// Undoes halfCode exactly for whole codes, 21.5 giving 43 again. Values in between are cut towards
// zero, not rounded: 21.3 becomes 42.6 and then 42, and -0.3 becomes 0.
inline int halfInverse(double v)
{
    return int(v * 2);
}

// A chart with thresholds and the statistics of its values.
inline ChartData chartOf(const QString &name, int kind, const QVector<double> &values, double low, double high)
{
    ChartData c;
    c.name = name;
    c.kind = kind;
    c.values = values;
    // Set whatever the limits are, so a low and high of 0 still count as thresholds.
    c.hasThresholds = true;
    c.lowThreshold = low;
    c.highThreshold = high;
    // Has to come after the values are assigned, since it works on what the chart holds at that
    // moment.
    c.calcStatistics();
    return c;
}
