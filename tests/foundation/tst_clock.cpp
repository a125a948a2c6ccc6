#include "foundation/core/clock.h"
#include "foundation/core/wallclock.h"
#include "tests/support/testzone.h"

#include <QtTest>

class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void virtualClockRecordsWaits()
    {
        vl::VirtualClock clock(1000);
        vl::ClockScope scope(&clock);
        vl::Clock::instance().waitMs(100);
        vl::Clock::instance().waitMs(250);
        QCOMPARE(clock.currentMSecsSinceEpoch(), qint64(1350));
        QCOMPARE(clock.waits(), (QVector<qint64>{100, 250}));
        QCOMPARE(clock.totalWaitedMs(), qint64(350));
    }

    void scopeRestoresPreviousClock()
    {
        vl::VirtualClock outer(5), inner(7);
        {
            vl::ClockScope a(&outer);
            {
                vl::ClockScope b(&inner);
                QCOMPARE(vl::Clock::instance().currentMSecsSinceEpoch(), qint64(7));
            }
            QCOMPARE(vl::Clock::instance().currentMSecsSinceEpoch(), qint64(5));
        }
        QVERIFY(vl::Clock::instance().currentMSecsSinceEpoch() > 1600000000000LL);
    }

    // Local wall time is carried in UTC-spec date-times, so the daylight-saving change in
    // the test zone (Europe/Berlin) does not shift arithmetic on it.
    void localWallTimeAcrossDaylightSaving()
    {
        vl::VirtualClock clock;
        clock.setLocalWallTime(QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC));
        const QDateTime before = vl::toLocalWallTime(clock.currentMSecsSinceEpoch());
        QCOMPARE(before.timeSpec(), Qt::UTC);
        QCOMPARE(before.time(), QTime(1, 30));
        clock.advanceMs(3600 * 1000);
        // One real hour later the wall clock has jumped from 01:30 to 03:30.
        QCOMPARE(vl::toLocalWallTime(clock.currentMSecsSinceEpoch()).time(), QTime(3, 30));
        QCOMPARE(before.addSecs(3600).time(), QTime(2, 30));
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
