// The computer's wall clock: the wall time at an offset and the whole hours a field shows.

#include "foundation/core/wallclock.h"

#include "tests/support/testtime.h"

#include <QtTest>

class TestWallClock : public QObject
{
    Q_OBJECT

private slots:
    void wallTimeAtOffset_data();
    void wallTimeAtOffset();
};

void TestWallClock::wallTimeAtOffset_data()
{
    QTest::addColumn<int>("offset"); // seconds
    QTest::addColumn<QDateTime>("wallTime");
    QTest::addColumn<int>("hours"); // what a whole-hour field shows
    // 2026-06-10 06:30:20 UTC in zones of the tz database.
    QTest::newRow("UTC") << 0 << utc(2026, 6, 10, 6, 30, 20) << 0;
    QTest::newRow("Asia/Kolkata, +5:30") << 19800 << utc(2026, 6, 10, 12, 0, 20) << 5;
    QTest::newRow("Asia/Kathmandu, +5:45") << 20700 << utc(2026, 6, 10, 12, 15, 20) << 5;
    QTest::newRow("America/St_Johns summer, -2:30") << -9000 << utc(2026, 6, 10, 4, 0, 20) << -2;
    QTest::newRow("America/St_Johns winter, -3:30") << -12600 << utc(2026, 6, 10, 3, 0, 20) << -3;
    QTest::newRow("Pacific/Kiritimati, +14") << 50400 << utc(2026, 6, 10, 20, 30, 20) << 14;
    QTest::newRow("Etc/GMT+12, -12") << -43200 << utc(2026, 6, 9, 18, 30, 20) << -12;
}

void TestWallClock::wallTimeAtOffset()
{
    QFETCH(int, offset);
    QFETCH(QDateTime, wallTime);
    QFETCH(int, hours);
    QCOMPARE(vl::wallTimeAtOffset(utcMs(2026, 6, 10, 6, 30, 20), offset), wallTime);
    QCOMPARE(vl::wholeHours(offset), hours);
}

QTEST_GUILESS_MAIN(TestWallClock)
#include "tst_wallclock.moc"
