/*
 * Works out the figures of one recorded series in a single pass over its samples, following low
 * and high runs separately, and gives the span a chart of it needs. calcStatistics() must run
 * after the values and both thresholds are set, because axisMin() and axisMax() use the extremes
 * it stores. Its run lengths are capped so that sharePercent() can take them as intervals.
 */
#include "devices/chartdata.h"

namespace {

void closeRun(quint32 &run, quint32 &longest, quint32 &episodes, quint32 &total)
{
    if (run > longest)
        longest = run;
    ++episodes;
    total += run;
    run = 0;
}

} // namespace

void ChartData::calcStatistics()
{
    min = max = average = 0.0;
    lowEpisodes = highEpisodes = 0;
    longestLowRun = longestHighRun = 0;
    totalLow = totalHigh = 0;
    const int n = values.size();
    if (n == 0)
        return;

    min = max = values.at(0);
    double sum = 0.0;
    quint32 lowRun = 0;
    quint32 highRun = 0;
    for (double v : values) {
        sum += v;
        if (v < min)
            min = v;
        if (v > max)
            max = v;
        // Written as "not beyond" tests so that a NaN sample counts into both runs.
        if (v > lowThreshold) {
            if (lowRun > 0)
                closeRun(lowRun, longestLowRun, lowEpisodes, totalLow);
        } else {
            ++lowRun;
        }
        if (highThreshold > v) {
            if (highRun > 0)
                closeRun(highRun, longestHighRun, highEpisodes, totalHigh);
        } else {
            ++highRun;
        }
    }
    // A run that lasts to the final sample meets no later sample to close it, so it is closed
    // here.
    if (lowRun > 0)
        closeRun(lowRun, longestLowRun, lowEpisodes, totalLow);
    if (highRun > 0)
        closeRun(highRun, longestHighRun, highEpisodes, totalHigh);
    average = sum / n;

    // Run lengths become durations in sample intervals: a series beyond a threshold from
    // its first to its last sample spans n - 1 intervals.
    const quint32 limit = static_cast<quint32>(n - 1);
    // Five samples all beyond a threshold give a run of 5, cut to 4, which sharePercent() turns
    // into 100 percent.
    for (quint32 *field : {&longestLowRun, &longestHighRun, &totalLow, &totalHigh}) {
        if (*field > limit)
            *field = limit;
    }
}

double ChartData::sharePercent(quint32 intervals, qint64 entries)
{
    return entries > 1 ? double(intervals) * 100.0 / double(entries - 1) : 0.0;
}

double ChartData::axisMin() const
{
    // The thresholds may stand in either order; an empty series contributes its zero minimum.
    double v = lowThreshold;
    if (highThreshold < v)
        v = highThreshold;
    if (min < v)
        v = min;
    return v;
}

double ChartData::axisMax() const
{
    double v = lowThreshold;
    if (highThreshold > v)
        v = highThreshold;
    if (max > v)
        v = max;
    return v;
}
