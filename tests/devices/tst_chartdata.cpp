/*
 * Checks the statistics and axis limits of ChartData and the raw-to-value conversions of
 * TabletDevice::Range, with values set in memory and no device attached. The statistics tests fill
 * in samples and thresholds, run calcStatistics and read the results back from public fields, so
 * inputs must be in place before the call. The range tests use the shared default range or build
 * one from small converter functions, then compare sample, threshold and inverse conversions.
 * Table-driven tests take their rows from the slot of the same name ending in _data.
 */
#include "devices/chartdata.h"
#include "devices/tabletdevice.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// NaN is unequal even to itself, so results expected to be NaN are checked with std::isnan.
const double NaN = std::numeric_limits<double>::quiet_NaN();

struct Stats
{
    // The rows fill these by position: {2, 2, 4, 1, 3, 3} means two low runs, the longest 2
    // samples, 4 low samples in total, then one high run of 3. Reordering the fields would
    // silently change what every row expects.
    quint32 lowEpisodes, longestLow, totalLow, highEpisodes, longestHigh, totalHigh;
};

double tenths(int raw) { return raw / 10.0; }
// The cast cuts towards zero, so 0.29 gives 2.9 and then 2.
int toTenths(double v) { return static_cast<int>(v * 10.0); }

} // namespace

// Lets Stats travel through QVariant in addColumn and QFETCH. The macro specialises a template of
// the global namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(Stats)

class TestChartData : public QObject
{
    Q_OBJECT

private slots:
    void calcStatistics_data();
    void calcStatistics();
    void recalculationStartsFromZero();
    void nanSamples();
    void axisSpan_data();
    void axisSpan();

    void defaultRange();
    void rangeConversions_data();
    void rangeConversions();
    void rangeWithoutConverter();
};

void TestChartData::calcStatistics_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("average");
    QTest::addColumn<Stats>("stats");

    QTest::newRow("empty series") << QVector<double>() << 10.0 << 20.0 << 0.0 << 0.0 << 0.0
                                  << Stats{0, 0, 0, 0, 0, 0};
    // One low run of one sample: a series low from first to last sample reports n - 1.
    QTest::newRow("one low sample") << QVector<double>{5.0} << 10.0 << 20.0 << 5.0 << 5.0 << 5.0
                                    << Stats{1, 0, 0, 0, 0, 0};
    // 10 is both low and high here. Low runs are 9, 10 and 10, 9, so 2 runs and 4 samples; the
    // high run is 10, 11, 10. The average is 49 / 5 = 9.8.
    QTest::newRow("equal thresholds, both inclusive")
        << QVector<double>{9, 10, 11, 10, 9} << 10.0 << 10.0 << 9.0 << 11.0 << 9.8
        << Stats{2, 2, 4, 1, 3, 3};
    // A run of 100 covering the whole series is reported as 99, in the total as well as in the
    // longest run.
    QVector<double> hot(100, 30.0);
    QTest::newRow("high from first to last") << hot << 0.0 << 25.0 << 30.0 << 30.0 << 30.0
                                             << Stats{0, 0, 0, 1, 99, 99};
    // The high runs are 30, 31 and the last 30. Neither spans the series, so the total stays at
    // the full 3 samples.
    QTest::newRow("runs at both ends")
        << QVector<double>{30, 31, 20, 20, 30} << 0.0 << 30.0 << 20.0 << 31.0 << 26.2
        << Stats{0, 0, 0, 2, 2, 3};
    QTest::newRow("low runs at both ends")
        << QVector<double>{-5, 5, 5, -6, -7} << 0.0 << 50.0 << -7.0 << 5.0 << -1.6
        << Stats{2, 2, 3, 0, 0, 0};
    QTest::newRow("nothing beyond") << QVector<double>{15, 16, 17} << 10.0 << 20.0 << 15.0
                                    << 17.0 << 16.0 << Stats{0, 0, 0, 0, 0, 0};
    QTest::newRow("sample on each threshold")
        << QVector<double>{10, 15, 20} << 10.0 << 20.0 << 10.0 << 20.0 << 15.0
        << Stats{1, 1, 1, 1, 1, 1};
    // Crossed thresholds: every sample is low and high at once.
    QTest::newRow("low above high") << QVector<double>{12, 14} << 20.0 << 10.0 << 12.0 << 14.0
                                    << 13.0 << Stats{1, 1, 1, 1, 1, 1};
    // Low runs of 1, 3 and 2 samples: the longest is in the middle, so keeping just the first or
    // the last run would fail.
    QTest::newRow("longest of several")
        << QVector<double>{0, 50, 0, 0, 0, 50, 0, 0, 50} << 1.0 << 100.0 << 0.0 << 50.0
        << 150.0 / 9 << Stats{3, 3, 6, 0, 0, 0};
}

void TestChartData::calcStatistics()
{
    QFETCH(QVector<double>, values);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, average);
    QFETCH(Stats, stats);

    ChartData c;
    c.values = values;
    c.lowThreshold = low;
    c.highThreshold = high;
    c.calcStatistics();
    QCOMPARE(c.min, min);
    QCOMPARE(c.max, max);
    // The average comes from a sum and a division, so it gets an absolute tolerance; min and max
    // are samples taken over unchanged.
    QVERIFY(std::fabs(c.average - average) < 1e-9);
    QCOMPARE(c.lowEpisodes, stats.lowEpisodes);
    QCOMPARE(c.longestLowRun, stats.longestLow);
    QCOMPARE(c.totalLow, stats.totalLow);
    QCOMPARE(c.highEpisodes, stats.highEpisodes);
    QCOMPARE(c.longestHighRun, stats.longestHigh);
    QCOMPARE(c.totalHigh, stats.totalHigh);
}

void TestChartData::recalculationStartsFromZero()
{
    ChartData c;
    c.values = {1, 2, 3, 50, 50};
    c.lowThreshold = 2;
    c.highThreshold = 40;
    c.calcStatistics();
    QCOMPARE(c.lowEpisodes, 1u);
    QCOMPARE(c.highEpisodes, 1u);
    // The thresholds stay set and the object is the same, so a counter that is not reset would
    // still show the runs of the first series.
    c.values.clear();
    c.calcStatistics();
    QCOMPARE(c.lowEpisodes, 0u);
    QCOMPARE(c.highEpisodes, 0u);
    QCOMPARE(c.longestLowRun, 0u);
    QCOMPARE(c.totalHigh, 0u);
    QCOMPARE(c.min, 0.0);
    QCOMPARE(c.max, 0.0);
    QCOMPARE(c.average, 0.0);
}

void TestChartData::nanSamples()
{
    // A NaN fails every comparison, so it counts as beyond both thresholds, never moves
    // min or max, and makes the average NaN.
    ChartData c;
    // The leading 15 gives min and max a real start value. The NaN runs are 2 and 1 samples long,
    // hence 2 episodes, longest 2 and total 3 on each side.
    c.values = {15, NaN, NaN, 15, NaN};
    c.lowThreshold = 10;
    c.highThreshold = 20;
    c.calcStatistics();
    QCOMPARE(c.min, 15.0);
    QCOMPARE(c.max, 15.0);
    QVERIFY(std::isnan(c.average));
    QCOMPARE(c.lowEpisodes, 2u);
    QCOMPARE(c.longestLowRun, 2u);
    QCOMPARE(c.totalLow, 3u);
    QCOMPARE(c.highEpisodes, 2u);
    QCOMPARE(c.longestHighRun, 2u);
    QCOMPARE(c.totalHigh, 3u);

    // A NaN first sample stays min and max.
    c.values = {NaN, 5};
    c.calcStatistics();
    QVERIFY(std::isnan(c.min));
    QVERIFY(std::isnan(c.max));
    QCOMPARE(c.lowEpisodes, 1u);
    QCOMPARE(c.longestLowRun, 1u); // run of 2, brought down to n - 1
    QCOMPARE(c.highEpisodes, 1u);
    // 5 is not high, so the high run is the NaN alone; it does not span the series and its length
    // of 1 is not reduced.
    QCOMPARE(c.longestHighRun, 1u);

    // NaN thresholds: every sample is low and high.
    c.values = {1, 2, 3};
    c.lowThreshold = NaN;
    c.highThreshold = NaN;
    c.calcStatistics();
    QCOMPARE(c.lowEpisodes, 1u);
    // All 3 samples form one run over the whole series, reported as 2.
    QCOMPARE(c.totalLow, 2u);
    QCOMPARE(c.highEpisodes, 1u);
    QCOMPARE(c.totalHigh, 2u);
}

void TestChartData::axisSpan_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("axisMin");
    QTest::addColumn<double>("axisMax");
    // The high threshold of -1 is the bottom of the axis and the low threshold of 4 its top, so
    // both thresholds must be considered at both ends.
    QTest::newRow("high threshold lowest") << 2.0 << 3.0 << 4.0 << -1.0 << -1.0 << 4.0;
    QTest::newRow("samples span all") << -10.0 << 40.0 << 0.0 << 30.0 << -10.0 << 40.0;
    QTest::newRow("thresholds span all") << 5.0 << 6.0 << 0.0 << 30.0 << 0.0 << 30.0;
}

void TestChartData::axisSpan()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, low);
    QFETCH(double, high);
    ChartData c;
    // min and max are set by hand; calling calcStatistics here would replace them with the 0 of an
    // empty series.
    c.min = min;
    c.max = max;
    c.lowThreshold = low;
    c.highThreshold = high;
    c.hasThresholds = false; // taken into account all the same
    QTEST(c.axisMin(), "axisMin");
    QTEST(c.axisMax(), "axisMax");
}

void TestChartData::defaultRange()
{
    const TabletDevice::Range &r = TabletDevice::defaultRange;
    QCOMPARE(r.min, 0.0);
    QCOMPARE(r.max, 100.0);
    QCOMPARE(r.resolution, 1.0);
    QCOMPARE(r.rawMin, 0);
    QCOMPARE(r.rawMax, 100);
    QCOMPARE(r.shift, 0);
    QCOMPARE(r.clamp, false);
    QCOMPARE(r.func_convert(37), 37.0);
    QCOMPARE(r.func_inverse(2.9), 2);
    // Together with 2.9 to 2 this shows cutting towards zero; rounding down would give -3.
    QCOMPARE(r.func_inverse(-2.9), -2);
    QCOMPARE(r.sampleValue(150), 150.0); // no clamping
}

void TestChartData::rangeConversions_data()
{
    QTest::addColumn<bool>("clamp");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("raw");
    QTest::addColumn<double>("sample");
    QTest::addColumn<double>("threshold");
    QTest::newRow("8-bit inside") << true << 0 << 55 << 5.5 << 5.5;
    QTest::newRow("8-bit clamped high") << true << 0 << 900 << 50.0 << 50.0;
    QTest::newRow("8-bit clamped low") << true << 0 << -900 << -40.0 << -40.0;
    QTest::newRow("8-bit not clamped") << false << 0 << 900 << 90.0 << 90.0;
    // Only the threshold is shifted: 2 << 8 = 512 gives 51.2, while the sample stays 0.2.
    QTest::newRow("16-bit threshold shifted") << false << 8 << 2 << 0.2 << 51.2;
    QTest::newRow("16-bit negative threshold") << false << 8 << -1 << -0.1 << -25.6;
    // 1 shifted by 40 does not fit an int, so the threshold stops at the largest int before
    // conversion.
    QTest::newRow("huge shift saturates") << false << 40 << 1 << 0.1
                                          << std::numeric_limits<int>::max() / 10.0;
}

void TestChartData::rangeConversions()
{
    QFETCH(bool, clamp);
    QFETCH(int, shift);
    QFETCH(int, raw);
    const TabletDevice::Range r(-40.0, 50.0, 0.1, -400, 500, shift, clamp, tenths, toTenths);
    QTEST(r.sampleValue(raw), "sample");
    QTEST(r.thresholdValue(raw), "threshold");
    // Compared with the inverse of the sample value, not with raw, because clamping loses the
    // input: 900 becomes 50.0, which leads back to 500.
    QCOMPARE(r.rawCode(r.sampleValue(raw)), r.func_inverse(r.sampleValue(raw)));
}

void TestChartData::rangeWithoutConverter()
{
    // Must precede the constructor that warns; the test also fails if the announced message never
    // comes. The same text is expected whichever of the two functions is null.
    QTest::ignoreMessage(QtWarningMsg, "ProgError: TabletDevice::Range: func_convert is nullptr");
    const TabletDevice::Range noInverse(0, 1, 1, 0, 1, 0, false, tenths, nullptr);
    QVERIFY(noInverse.func_inverse == nullptr);
    QVERIFY(noInverse.func_convert == tenths);
    // Without an inverse function rawCode answers 0 instead of calling through the null pointer.
    QCOMPARE(noInverse.rawCode(3.0), 0);

    QTest::ignoreMessage(QtWarningMsg, "ProgError: TabletDevice::Range: func_convert is nullptr");
    const TabletDevice::Range noConvert(0, 1, 1, 0, 1, 0, true, nullptr, toTenths);
    QCOMPARE(noConvert.sampleValue(5), 0.0);
    QCOMPARE(noConvert.thresholdValue(5), 0.0);

    // Copies keep everything.
    TabletDevice::Range copy = noInverse;
    QVERIFY(copy.func_convert == tenths);
    QCOMPARE(copy.max, 1.0);
}

QTEST_GUILESS_MAIN(TestChartData)
#include "tst_chartdata.moc"
