// The wait for the window manager: it returns once its condition holds, gives up after its
// bound in real time also while the program runs on a virtual clock, and runs what is
// pending before it answers.

#include "workspace/windowmanagerwait.h"

#include "foundation/core/clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class TestWindowManagerWait : public QObject
{
    Q_OBJECT

private slots:
    void returnsOnceTheConditionHolds_data();
    void returnsOnceTheConditionHolds();
    void givesUpAfterItsBoundInRealTime();
    void runsWhatIsPendingFirst_data();
    void runsWhatIsPendingFirst();
};

void TestWindowManagerWait::returnsOnceTheConditionHolds_data()
{
    QTest::addColumn<int>("afterMs"); // real time until the condition holds; -1 already holds
    QTest::newRow("holds already") << -1;
    QTest::newRow("holds after the pending events") << 0;
    QTest::newRow("holds after 50 ms") << 50;
    QTest::newRow("holds after 300 ms") << 300;
}

// On the virtual clock, which would let a bound on the program's clock pass at once.
void TestWindowManagerWait::returnsOnceTheConditionHolds()
{
    QFETCH(int, afterMs);
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    const qint64 start = clock.currentMSecsSinceEpoch();
    bool holds = afterMs < 0;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, [&holds] { holds = true; });
    if (afterMs >= 0)
        timer.start(afterMs);
    QVERIFY(waitForWindowManager([&holds] { return holds; }, 60000));
    QVERIFY(holds);
    QCOMPARE(clock.currentMSecsSinceEpoch(), start);
    QVERIFY(clock.waits().isEmpty());
}

void TestWindowManagerWait::givesUpAfterItsBoundInRealTime()
{
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    const qint64 start = clock.currentMSecsSinceEpoch();
    int looks = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!waitForWindowManager([&looks] { return ++looks < 0; }, 200));
    QVERIFY2(elapsed.elapsed() >= 200, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(looks > 1);
    QCOMPARE(clock.currentMSecsSinceEpoch(), start);
    QVERIFY(clock.waits().isEmpty());
}

void TestWindowManagerWait::runsWhatIsPendingFirst_data()
{
    QTest::addColumn<bool>("holds");
    QTest::newRow("condition holds already") << true;
    QTest::newRow("condition holds after them") << false;
}

void TestWindowManagerWait::runsWhatIsPendingFirst()
{
    QFETCH(bool, holds);
    int ran = 0;
    QMetaObject::invokeMethod(
        this, [&ran] { ++ran; }, Qt::QueuedConnection);
    QTimer::singleShot(0, this, [&ran] { ++ran; });
    QCOMPARE(ran, 0);
    QVERIFY(waitForWindowManager([&] { return holds || ran == 2; }, 60000));
    QCOMPARE(ran, 2);
}

QTEST_GUILESS_MAIN(TestWindowManagerWait)
#include "tst_windowmanagerwait.moc"
