// The offset a field of whole hours stands for, in zones whose offsets are not whole hours,
// at the ends of the range and across the change to summer time: the computer's own followed,
// a fixed one kept, and the computer's own hours set by the user following the computer.

#include "foundation/core/offsetchoice.h"
#include "foundation/core/wallclock.h"

#include "tests/support/testtime.h"
#include "tests/support/timezonescope.h"
#include "tests/support/zoneinstants.h"

#include <QtTest>

class TestOffsetChoice : public QObject
{
    Q_OBJECT

private slots:
    void followsTheComputer_data() { zones(); }
    void followsTheComputer();
    void fixedIsKept_data() { zones(); }
    void fixedIsKept();
    void setByTheUser_data() { zones(); }
    void setByTheUser();
    void acrossTheSpringChange();

private:
    static void zones();
};

void TestOffsetChoice::zones()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("instantMs");
    QTest::addColumn<int>("offset"); // the computer's, seconds
    QTest::addColumn<int>("hours");  // what the field shows
    QTest::newRow("Europe/Berlin before the spring change")
        << QByteArray("Europe/Berlin") << utcMs(2026, 3, 29, 0, 59, 50) << 3600 << 1;
    QTest::newRow("Europe/Berlin after the spring change")
        << QByteArray("Europe/Berlin") << utcMs(2026, 3, 29, 1, 0, 10) << 7200 << 2;
    for (const ZoneInstant &z : zoneInstants())
        QTest::newRow(z.row) << z.zone << z.instantMs() << z.offset << z.hours;
}

// A new choice is the computer's exact offset, and its wall time the computer's own.
void TestOffsetChoice::followsTheComputer()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, instantMs);
    QFETCH(int, offset);
    QFETCH(int, hours);
    TimeZoneScope tz(zone.constData());
    QCOMPARE(vl::computerUtcOffsetSeconds(instantMs), offset);
    const vl::OffsetChoice choice;
    QVERIFY(choice.followsComputer());
    QCOMPARE(choice.offsetSeconds(instantMs), offset);
    QCOMPARE(choice.hours(instantMs), hours);
    QCOMPARE(choice.wallTime(instantMs), vl::toLocalWallTime(instantMs));
    QCOMPARE(choice.wallTime(instantMs), QDateTime::fromMSecsSinceEpoch(instantMs + offset * 1000LL, Qt::UTC));
}

// A fixed offset, also one equal to the computer's now, stays fixed: only the user's setting
// makes the computer's hours follow the computer.
void TestOffsetChoice::fixedIsKept()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, instantMs);
    QFETCH(int, offset);
    QFETCH(int, hours);
    TimeZoneScope tz(zone.constData());
    const vl::OffsetChoice choice = vl::OffsetChoice::fixed(offset);
    QVERIFY(!choice.followsComputer());
    QCOMPARE(choice.hours(instantMs), hours);
    const qint64 halfAYearLater = instantMs + 182 * kDayMs;
    QCOMPARE(choice.offsetSeconds(halfAYearLater), offset);
    QCOMPARE(choice.wallTime(halfAYearLater),
             QDateTime::fromMSecsSinceEpoch(halfAYearLater + offset * 1000LL, Qt::UTC));
}

// Set to other hours, the field is that whole-hour offset; set back to the computer's own
// hours from either side, it is the computer's exact offset again.
void TestOffsetChoice::setByTheUser()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, instantMs);
    QFETCH(int, offset);
    QFETCH(int, hours);
    TimeZoneScope tz(zone.constData());
    for (const int other : {hours - 1, hours + 1}) {
        vl::OffsetChoice choice = vl::OffsetChoice::fixed(offset);
        choice.setHours(other, instantMs);
        QVERIFY(!choice.followsComputer());
        QCOMPARE(choice.offsetSeconds(instantMs), other * 3600);
        QCOMPARE(choice.hours(instantMs), other);
        QCOMPARE(choice.wallTime(instantMs), vl::wallTimeAtOffset(instantMs, other * 3600));
        choice.setHours(hours, instantMs);
        QVERIFY(choice.followsComputer());
        QCOMPARE(choice.offsetSeconds(instantMs), offset);
        QCOMPARE(choice.wallTime(instantMs), vl::toLocalWallTime(instantMs));
    }
}

// Following the computer, the hours move with its summer time; the hours that were the
// computer's before the change are a fixed offset when set after it.
void TestOffsetChoice::acrossTheSpringChange()
{
    TimeZoneScope tz("Europe/Berlin");
    const qint64 before = utcMs(2026, 3, 29, 0, 59, 50); // 01:59:50 winter time
    const qint64 after = before + 20 * kSecondMs;        // 03:00:10 summer time
    vl::OffsetChoice choice;
    choice.setHours(1, before);
    QVERIFY(choice.followsComputer());
    QCOMPARE(choice.hours(before), 1);
    QCOMPARE(choice.hours(after), 2);
    QCOMPARE(choice.wallTime(after), utc(2026, 3, 29, 3, 0, 10));
    choice.setHours(1, after);
    QVERIFY(!choice.followsComputer());
    QCOMPARE(choice.wallTime(after), utc(2026, 3, 29, 2, 0, 10));
    choice.setHours(2, after);
    QVERIFY(choice.followsComputer());
    QCOMPARE(choice.wallTime(after), utc(2026, 3, 29, 3, 0, 10));
}

QTEST_GUILESS_MAIN(TestOffsetChoice)
#include "tst_offsetchoice.moc"
