// The computer's wall clock: the wall time at an offset and the whole hours a field shows.

#include "foundation/core/wallclock.h"

#include "tests/support/testtime.h"
#include "tests/support/zoneinstants.h"

#include <QtTest>

// Feeds one table of instants and offsets to two functions, wallTimeAtOffset and wholeHours, and
// compares both results per row. Fixed rows share one June instant, and the rows from
// zoneInstants() follow them through the same checks.
class TestWallClock : public QObject
{
    Q_OBJECT

private slots:
    void wallTimeAtOffset_data();
    void wallTimeAtOffset();
};

void TestWallClock::wallTimeAtOffset_data()
{
    QTest::addColumn<qint64>("instantMs");
    QTest::addColumn<int>("offset"); // seconds
    QTest::addColumn<QDateTime>("wallTime");
    QTest::addColumn<int>("hours"); // what a whole-hour field shows
    const qint64 june = utcMs(2026, 6, 10, 6, 30, 20);
    QTest::newRow("UTC") << june << 0 << utc(2026, 6, 10, 6, 30, 20) << 0;
    // 20700 s is 5.75 h: the wall time keeps the 45 minutes, 06:30:20 becoming 12:15:20, while the
    // whole-hour field drops them and shows 5.
    QTest::newRow("Asia/Kathmandu, +5:45") << june << 20700 << utc(2026, 6, 10, 12, 15, 20) << 5;
    QTest::newRow("Etc/GMT+12, -12") << june << -43200 << utc(2026, 6, 9, 18, 30, 20) << -12;
    for (const ZoneInstant &z : zoneInstants())
        QTest::newRow(z.row) << z.instantMs() << z.offset << z.wall << z.hours;
}

void TestWallClock::wallTimeAtOffset()
{
    QFETCH(qint64, instantMs);
    QFETCH(int, offset);
    QFETCH(QDateTime, wallTime);
    QFETCH(int, hours);
    QCOMPARE(vl::wallTimeAtOffset(instantMs, offset), wallTime);
    QCOMPARE(vl::wholeHours(offset), hours);
}

QTEST_GUILESS_MAIN(TestWallClock)
#include "tst_wallclock.moc"
