// A new mission's clock without a window: the logger's clock carried forward from its read
// (also across the changes to and from summer time), the wait clear of a minute boundary and
// the staging of the clock and the start delay.

#include "devices/missionclock.h"

#include "devices/tabletdevice.h"
#include "foundation/core/clock.h"
#include "tests/support/fakelogger.h"
#include "tests/support/startwait.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"

#include <QtTest>

#include <climits>

namespace {

// A logger with a clock as read, the PC time of the read, and what a start staged.
class ClockLogger : public FakeLogger
{
public:
    ClockLogger()
        : FakeLogger(QVector<short>{0x21, 1, 0, 0, 0, 0, 0, 0}, nullptr)
    {
    }

    QDateTime deviceTime() const override { return clock; }
    QDateTime readTime() const override { return readStamp; }
    QDateTime clockSetting() const override { return clockSet; }
    // The time is recorded even when it is refused, so a test can check what was staged in both
    // cases.
    bool setClockSetting(const QDateTime &time) override
    {
        clockSet = time;
        return acceptsClock;
    }
    bool hasLogInfo() const override { return logInfo; }
    // Records the delay before judging it, so a refused negative value can still be compared. An
    // empty string means accepted.
    QString setStartDelay(int seconds) override
    {
        delaySet = seconds;
        return seconds < 0 ? QStringLiteral("refused") : QString();
    }
    bool hasClockControl() const override { return clockControl; }
    bool isClockStopped() const override { return clockStopped; }

    QDateTime clock;
    QDateTime readStamp;
    QDateTime clockSet;
    bool acceptsClock = true;
    bool logInfo = true;
    bool clockControl = false;
    bool clockStopped = false;
    // INT_MIN marks that setStartDelay was never called, which a staged 0 could not show.
    int delaySet = INT_MIN;
};

} // namespace

class TestMissionClock : public QObject
{
    Q_OBJECT

private slots:
    void clockEstimate_data();
    void clockEstimate();
    void shownSecond_data();
    void shownSecond();
    void startWait_data();
    void startWait();
    void startDelay_data();
    void startDelay();
    void stageStart_data();
    void stageStart();
};

// Elapsed time has to be counted between instants, not wall times. In the spring row 01:59:50 is
// 00:59:50 UTC, 20 s before now, while the wall times differ by 3620 s. In the autumn row the
// later 02:30 is 01:30 UTC, 60 s before now; the earlier one would give 3660 s.
void TestMissionClock::clockEstimate_data()
{
    QTest::addColumn<QDateTime>("readWall"); // the PC's local wall time of the read (Berlin)
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QDateTime>("estimate");   // at(now): whole seconds elapsed
    QTest::addColumn<QDateTime>("estimateMs"); // atMs(now)
    const QDateTime clock = utc(2026, 6, 10, 11, 0, 0);
    // 12:00:20 in Berlin summer time is 10:00:20 UTC, so 90.5 s have passed: at() drops the half
    // second and atMs() keeps it.
    QTest::newRow("90.5 s later") << utc(2026, 6, 10, 12, 0, 20) << utcMs(2026, 6, 10, 10, 1, 50, 500) << false
                                  << utc(2026, 6, 10, 11, 1, 30) << utc(2026, 6, 10, 11, 1, 30, 500);
    // The same 90.5 s pass as in the row above, but a stopped clock stays at the value read.
    QTest::newRow("stopped clock") << utc(2026, 6, 10, 12, 0, 20) << utcMs(2026, 6, 10, 10, 1, 50, 500) << true
                                   << clock << clock;
    // Read at 01:59:50 winter time; 20 s later the PC reads 03:00:10 summer time.
    QTest::newRow("across the spring change") << utc(2026, 3, 29, 1, 59, 50) << utcMs(2026, 3, 29, 1, 0, 10)
                                              << false << clock.addSecs(20) << clock.addSecs(20);
    // 02:30 comes twice on 2026-10-25; the read was the later one, 60 s ago.
    QTest::newRow("in the repeated hour") << utc(2026, 10, 25, 2, 30, 0) << utcMs(2026, 10, 25, 1, 31, 0) << false
                                          << clock.addSecs(60) << clock.addSecs(60);
    // Without a read time there is nothing to count from, so the clock is given back as read; the
    // estimate still has to be valid and running.
    QTest::newRow("no time of the read")
        << QDateTime() << utcMs(2026, 6, 10, 10, 1, 50) << false << clock << clock;
}

void TestMissionClock::clockEstimate()
{
    QFETCH(QDateTime, readWall);
    QFETCH(qint64, nowMs);
    QFETCH(bool, stopped);
    QFETCH(QDateTime, estimate);
    QFETCH(QDateTime, estimateMs);
    ClockLogger logger;
    logger.clock = utc(2026, 6, 10, 11, 0, 0);
    logger.readStamp = readWall;
    // Set for every row, so that only the stopped flag decides whether the estimate runs.
    logger.clockControl = true;
    logger.clockStopped = stopped;
    const missionclock::ClockEstimate e(logger, nowMs);
    QVERIFY(e.isValid());
    QCOMPARE(e.isRunning(), !stopped);
    QCOMPARE(e.at(nowMs), estimate);
    QCOMPARE(e.atMs(nowMs), estimateMs);
}

void TestMissionClock::shownSecond_data()
{
    QTest::addColumn<QDateTime>("clock"); // the logger's clock at the read, at 12:00:20 PC time
    // An offset from 12:00:25.000, the whole second reached 5 s after the read: 0 expects that
    // instant itself, 999 expects 12:00:25.999, which lies 599 ms after now.
    QTest::addColumn<int>("shownMs");     // the part of the second shown at 12:00:25.400
    QTest::newRow("logger ahead") << utc(2026, 6, 10, 12, 5, 0) << 0;
    QTest::newRow("logger in step") << utc(2026, 6, 10, 12, 0, 20) << 0;
    QTest::newRow("logger behind") << utc(2026, 6, 10, 11, 0, 0) << 999;
}

void TestMissionClock::shownSecond()
{
    QFETCH(QDateTime, clock);
    QFETCH(int, shownMs);
    ClockLogger logger;
    logger.clock = clock;
    logger.readStamp = utc(2026, 6, 10, 12, 0, 20);
    // The same moment as the read stamp above, given in UTC: 12:00:20 in Berlin summer time is
    // 10:00:20. The estimate has to find this instant from the wall time alone.
    const qint64 readMs = utcMs(2026, 6, 10, 10, 0, 20);
    const missionclock::ClockEstimate e(logger, readMs);
    QCOMPARE(e.readMs(), readMs);
    const qint64 now = readMs + 5400;
    QCOMPARE(e.shownInstant(now), readMs + 5000 + shownMs);
}

void TestMissionClock::startWait_data()
{
    addStartWaitRows();
}

void TestMissionClock::startWait()
{
    QFETCH(int, second);
    QFETCH(int, waitSeconds);
    QCOMPARE(missionclock::startWaitMs(second), waitSeconds * 1000LL);
    // The wait has to go through the scoped virtual clock, which adds up the time waited; a wait
    // made any other way would be missing from the total.
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    // The return value tells whether a wait was needed: for a second with no wait it is false and
    // the total stays at 0.
    QCOMPARE(missionclock::waitClearOfMinute(utc(2026, 6, 10, 12, 0, second)), waitSeconds > 0);
    QCOMPARE(clock.totalWaitedMs(), waitSeconds * 1000LL);
}

void TestMissionClock::startDelay_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("delay");
    // From 12:00:20 to 12:10:00 is 580 s, and the delay is one second more, 581.
    QTest::newRow("in 10 minutes") << utc(2026, 6, 10, 12, 0, 20) << utc(2026, 6, 10, 12, 10) << 9 * 60 + 40 + 1;
    QTest::newRow("now") << utc(2026, 6, 10, 12, 0, 0) << utc(2026, 6, 10, 12, 0) << 1;
    // The extra second counts for past starts too: -80 + 1 is -79. The sign is kept, so a caller
    // can tell that the start has gone by.
    QTest::newRow("a minute past") << utc(2026, 6, 10, 12, 1, 20) << utc(2026, 6, 10, 12, 0) << -79;
    // 2^31 s is some 68 years: held at the ends of the int range.
    QTest::newRow("beyond 2^31 s ahead") << utc(2000, 1, 1, 0, 0) << utc(2099, 12, 31, 23, 59) << INT_MAX;
    // The two dates lie about 3.16 billion seconds apart, more than an int holds. The difference
    // has to be limited before it is narrowed, or it could wrap round and turn a past start into a
    // future one.
    QTest::newRow("beyond 2^31 s past") << utc(2099, 12, 31, 23, 59) << utc(2000, 1, 1, 0, 0) << INT_MIN;
}

void TestMissionClock::startDelay()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, start);
    QFETCH(int, delay);
    QCOMPARE(missionclock::startDelaySeconds(now, start), delay);
}

void TestMissionClock::stageStart_data()
{
    QTest::addColumn<bool>("logInfo");
    QTest::addColumn<bool>("acceptsClock");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("delayRefused");
    QTest::newRow("in 10 minutes") << true << true << utc(2026, 6, 10, 12, 10) << 581 << false;
    // A refused clock does not end the staging: the delay is still worked out and passed to the
    // logger.
    QTest::newRow("clock refused") << true << false << utc(2026, 6, 10, 12, 10) << 581 << false;
    // 11:00:00 is 3620 s before 12:00:20, which gives -3619 with the extra second. The fake logger
    // refuses negative delays, and the refusal has to come back in delayError.
    QTest::newRow("past") << true << true << utc(2026, 6, 10, 11, 0) << -3619 << true;
    // Without log info the delay is reported as 0 and never offered to the logger, while the clock
    // is staged all the same.
    QTest::newRow("no log") << false << true << utc(2026, 6, 10, 12, 10) << 0 << false;
}

void TestMissionClock::stageStart()
{
    QFETCH(bool, logInfo);
    QFETCH(bool, acceptsClock);
    QFETCH(QDateTime, start);
    QFETCH(int, delay);
    QFETCH(bool, delayRefused);
    ClockLogger logger;
    logger.logInfo = logInfo;
    logger.acceptsClock = acceptsClock;
    const missionclock::Staged staged = missionclock::stageStart(&logger, utc(2026, 6, 10, 12, 0, 20), start);
    // The clock is written a second after it was staged.
    QCOMPARE(logger.clockSet, utc(2026, 6, 10, 12, 0, 21));
    QCOMPARE(staged.clockAccepted, acceptsClock);
    QCOMPARE(staged.delay, delay);
    // With no log info the field must still hold its initial INT_MIN; a 0 here would mean that
    // setStartDelay had been called.
    QCOMPARE(logger.delaySet, logInfo ? delay : INT_MIN);
    // Only the presence of an error text is compared, not its wording.
    QCOMPARE(!staged.delayError.isEmpty(), delayRefused);
}

QTEST_GUILESS_MAIN(TestMissionClock)
#include "tst_missionclock.moc"
