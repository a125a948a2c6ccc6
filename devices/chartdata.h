#pragma once

#include "foundation/channelformat.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

// One recorded series: the samples of one channel with its thresholds and the statistics
// that calcStatistics() works out from them.
struct ChartData
{
    QString name;
    int kind = 0;                 // a ChannelKind; any other code is a generic series
    QVector<double> values;       // oldest first, converted (and clamped where the range clamps)
    bool hasThresholds = false;
    double lowThreshold = 0.0;
    double highThreshold = 0.0;

    // Outputs of calcStatistics().
    double min = 0.0;
    double max = 0.0;
    double average = 0.0;
    quint32 lowEpisodes = 0;      // runs of samples at or below the low threshold
    quint32 highEpisodes = 0;     // runs at or above the high threshold
    quint32 longestLowRun = 0;    // samples
    quint32 longestHighRun = 0;
    quint32 totalLow = 0;         // samples in all low runs together
    quint32 totalHigh = 0;

    void calcStatistics();

    // The share in percent of a log of `entries` samples that `intervals` sample intervals
    // beyond a threshold take (a run total above): the log spans entries - 1 intervals.
    // 0 for a log of fewer than two samples.
    static double sharePercent(quint32 intervals, qint64 entries);

    // Span of a chart that shows the series with both threshold lines (whatever
    // hasThresholds says).
    double axisMin() const;
    double axisMax() const;
};
