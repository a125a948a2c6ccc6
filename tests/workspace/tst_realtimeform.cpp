// The logger clock viewer with emulated DS1921 loggers read through the real driver: the
// logger's clock carried forward from its read against the PC's wall time, the difference,
// the summer-time changes, stopped clocks, unreadable clocks and the one-second ticks.

#include "workspace/realtimeform.h"

#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "tests/support/emulatedbus.h"
#include "tests/support/fakelogger.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"
#include "tests/support/windowchecks.h"
#include "tests/support/windowgrab.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

using namespace testbus;
using onewire::emu::Ds1921Chip;

namespace {

using Action = std::function<void(RealTimeForm &)>;

// init() puts this on each new bus, so it is there before any logger chip is attached.
const Rom kIdChip = makeRom(0x81, 0x0000A1B2C3D4ULL);

// The order is fixed as logger, PC, difference; the tests rely on it when they use index 0, 1 or
// 2.
QStringList fieldsOf(RealTimeForm &form)
{
    QStringList texts;
    for (const char *name : {"ed_currDT_deviceDT", "ed_currDT_pcDT", "ed_currDT_diffTime"})
        texts << form.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    return texts;
}

// A tick of the viewer's timer as the event loop would deliver it.
void tick(RealTimeForm &form)
{
    // Carries the id of the timer now running and is sent directly, so a test decides when a tick
    // happens and never waits for real time.
    QTimerEvent event(form.activeTimerId());
    QCoreApplication::sendEvent(&form, &event);
}

// A logger with a clock that was read without the time of its read.
class ClockWithoutReadTime : public FakeLogger
{
public:
    // The clock below is valid, so when the viewer refuses this logger the cause is the absent
    // time of the read and not a bad clock value.
    ClockWithoutReadTime() : FakeLogger(toEntries(makeRom(0x21, 0x77)), nullptr) {}
    QDateTime deviceTime() const override { return utc(2026, 6, 10, 12, 0); }
};

} // namespace

// Needed for the Action column of waysToClose_data().
Q_DECLARE_METATYPE(Action)

class TestRealTimeForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void clockAgainstThePc_data();
    void clockAgainstThePc();
    void ticksStepOneSecond();
    void msToNextTick_data();
    void msToNextTick();
    void waysToClose_data();
    void waysToClose();
    void unreadableClock_data();
    void unreadableClock();
    void openedAgainForAnotherLogger_data();
    void openedAgainForAnotherLogger();

private:
    TabletDevice *attach(quint64 serial, std::shared_ptr<Ds1921Chip> *chip = nullptr);
    void readAt(TabletDevice *device, Ds1921Chip &chip, const QDateTime &when,
                const QDateTime &loggerClock, bool running);

    // Held by pointer so that init() can build a fresh set for each data row and cleanup() can
    // take it down in a chosen order.
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_clockScope;
    std::unique_ptr<BusScope> m_bus;
    std::unique_ptr<TabletSession> m_session;
    // Keeps the emulated chips alive after a test's own shared pointer has gone out of scope.
    QVector<std::shared_ptr<Ds1921Chip>> m_chips;
};

// Built from the bottom up: time first, then the bus with its first device, then the session that
// scans it.
void TestRealTimeForm::init()
{
    m_clock = std::make_unique<vl::VirtualClock>(utc(2026, 6, 10, 8, 0).toMSecsSinceEpoch());
    // The scope works on a raw pointer to the clock, so the clock has to outlive it.
    m_clockScope = std::make_unique<vl::ClockScope>(m_clock.get());
    m_bus = std::make_unique<BusScope>();
    m_bus->bus->addRomDevice(kIdChip);
    m_session = std::make_unique<TabletSession>();
}

// The reverse of init(): the session goes before the bus it used, and the clock scope before the
// clock.
void TestRealTimeForm::cleanup()
{
    m_session.reset();
    m_chips.clear();
    m_bus.reset();
    m_clockScope.reset();
    m_clock.reset();
}

// Puts a new chip on the bus, scans, and returns the device the session made for it, or null if
// the scan did not list it. The chip itself is handed out only to callers that ask for it.
TabletDevice *TestRealTimeForm::attach(quint64 serial, std::shared_ptr<Ds1921Chip> *chip)
{
    auto added = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(Ds1921Chip::Variant::G, serial));
    m_bus->bus->attach(added);
    m_chips.append(added);
    // A test may attach a second logger while holding the first device, as
    // openedAgainForAnotherLogger() does, so it counts on this scan leaving devices already found
    // in place.
    m_session->scan();
    if (chip)
        *chip = added;
    // Looked up by ROM and not by position, so the result does not depend on the order of the
    // scan.
    const int index = m_session->indexOfRom(toEntries(added->rom()));
    return index < 0 ? nullptr : m_session->devices.at(index);
}

// Sets the logger's clock at the instant when and reads its registers then.
void TestRealTimeForm::readAt(TabletDevice *device, Ds1921Chip &chip, const QDateTime &when,
                              const QDateTime &loggerClock, bool running)
{
    // The virtual time is set before the read, so that the driver records this instant as the time
    // of the read.
    m_clock->setMSecsSinceEpoch(when.toMSecsSinceEpoch());
    chip.setRtc(loggerClock);
    chip.setOscillatorRunning(running);
    QVERIFY(device->readStatus());
    // Makes sure the driver holds the intended values before the viewer is tested with them.
    QCOMPARE(device->deviceTime(), loggerClock);
    QCOMPARE(device->isClockStopped(), !running);
}

void TestRealTimeForm::form()
{
    RealTimeForm form;
    checkSecondaryWindow(&form, QStringLiteral("RealTimeForm"),
                         QStringLiteral("Текущее время регистратора"));
    auto *layout = qobject_cast<QFormLayout *>(form.layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("formLayout"));
    QCOMPARE(layout->rowCount(), 4);
    const struct
    {
        const char *label;
        const char *text;
        const char *field;
    } rows[] = {
        {"lb_currDT_deviceDT", "Время на регистраторе:", "ed_currDT_deviceDT"},
        {"lb_currDT_pcDT", "Время на компьютере:", "ed_currDT_pcDT"},
        {"lb_curtDT_diffTime", "Расхождение времени:", "ed_currDT_diffTime"},
    };
    // Row numbers index both the layout and the table, so the order of the lines in the window is
    // checked as well.
    for (int row = 0; row < 3; ++row) {
        auto *label = qobject_cast<QLabel *>(layout->itemAt(row, QFormLayout::LabelRole)->widget());
        auto *field = qobject_cast<QLineEdit *>(layout->itemAt(row, QFormLayout::FieldRole)->widget());
        QVERIFY(label && field);
        QCOMPARE(label->objectName(), QString::fromLatin1(rows[row].label));
        QCOMPARE(label->text(), QString::fromUtf8(rows[row].text));
        QCOMPARE(field->objectName(), QString::fromLatin1(rows[row].field));
        QVERIFY(field->isReadOnly());
        QCOMPARE(field->contextMenuPolicy(), Qt::NoContextMenu);
    }
    QCOMPARE(namedChild<QLabel>(&form, "lb_curtDT_diffTime")->minimumHeight(), 20);
    // The last row has no label part; the button sits in the field column.
    QVERIFY(!layout->itemAt(3, QFormLayout::LabelRole));
    auto *close = qobject_cast<QPushButton *>(layout->itemAt(3, QFormLayout::FieldRole)->widget());
    QVERIFY(close);
    QCOMPARE(close->objectName(), QStringLiteral("bt_close"));
    QCOMPARE(close->text(), QStringLiteral("Закрыть"));
    // No timer may run before a logger is shown.
    QCOMPARE(form.activeTimerId(), 0);
}

// readAt is a real instant in UTC. logger is what the chip's clock displays, merely held in a UTC
// value so that no zone rule shifts it. The two expected lists are compared as complete texts.
void TestRealTimeForm::clockAgainstThePc_data()
{
    QTest::addColumn<QDateTime>("readAt");     // the instant of the read
    QTest::addColumn<QDateTime>("logger");     // the logger's clock as read
    QTest::addColumn<bool>("running");
    QTest::addColumn<qint64>("viewAfterMs");   // real time from the read to the opening
    QTest::addColumn<QStringList>("atOpening"); // logger, PC, difference
    QTest::addColumn<QStringList>("aSecondLater");

    const QDateTime noon = utc(2026, 6, 10, 10, 0); // 12:00 summer time
    // Opened 250 ms after the read, so both clocks are still inside the second of the read.
    QTest::newRow("running, in step")
        << noon << utc(2026, 6, 10, 12, 0) << true << qint64(250)
        << QStringList{"2026-06-10 12:00 [00]", "2026-06-10 12:00 [00]", "00с"}
        << QStringList{"2026-06-10 12:00 [01]", "2026-06-10 12:00 [01]", "00с"};
    QTest::newRow("running, logger ahead")
        << noon << utc(2026, 6, 11, 13, 1, 1) << true << qint64(250)
        << QStringList{"2026-06-11 13:01 [01]", "2026-06-10 12:00 [00]", "1д 01ч 01м 01с"}
        << QStringList{"2026-06-11 13:01 [02]", "2026-06-10 12:00 [01]", "1д 01ч 01м 01с"};
    // The offset has the same size as in the row before but the other direction. The expected text
    // is equal, as the difference is shown without a sign.
    QTest::newRow("running, logger behind by as much")
        << noon << utc(2026, 6, 9, 10, 58, 59) << true << qint64(250)
        << QStringList{"2026-06-09 10:58 [59]", "2026-06-10 12:00 [00]", "1д 01ч 01м 01с"}
        << QStringList{"2026-06-09 10:59 [00]", "2026-06-10 12:00 [01]", "1д 01ч 01м 01с"};
    // A stopped clock is not carried forward. Only the PC moves, so the gap grows from 10 to 11
    // seconds.
    QTest::newRow("stopped, behind")
        << noon << utc(2026, 6, 10, 11, 59, 50) << false << qint64(250)
        << QStringList{"2026-06-10 11:59 [50]", "2026-06-10 12:00 [00]", "10с"}
        << QStringList{"2026-06-10 11:59 [50]", "2026-06-10 12:00 [01]", "11с"};
    // With a stopped clock ahead of the PC the gap shrinks instead, from 30 to 29 seconds.
    QTest::newRow("stopped, ahead")
        << noon << utc(2026, 6, 10, 12, 0, 30) << false << qint64(250)
        << QStringList{"2026-06-10 12:00 [30]", "2026-06-10 12:00 [00]", "30с"}
        << QStringList{"2026-06-10 12:00 [30]", "2026-06-10 12:00 [01]", "29с"};
    // From 1 May 09:30 to 10 June 15:00 is 40 days, 5 hours and 30 minutes; the three hours since
    // the read count on the PC's side only.
    QTest::newRow("stopped for days")
        << noon << utc(2026, 5, 1, 9, 30) << false << qint64(3 * kHourMs)
        << QStringList{"2026-05-01 09:30 [00]", "2026-06-10 15:00 [00]", "40д 05ч 30м 00с"}
        << QStringList{"2026-05-01 09:30 [00]", "2026-06-10 15:00 [01]", "40д 05ч 30м 01с"};
    // The chip's clock reads whole seconds, so a logger in step with the PC reads earlier
    // than the PC time of the read: the PC time then counts 999 ms past its second.
    const QDateTime inASecond = utc(2026, 6, 10, 10, 0, 0, 400);
    QTest::newRow("999 ms: in step, read inside a second")
        << inASecond << utc(2026, 6, 10, 12, 0) << true << qint64(100)
        << QStringList{"2026-06-10 12:00 [00]", "2026-06-10 12:00 [00]", "00с"}
        << QStringList{"2026-06-10 12:00 [01]", "2026-06-10 12:00 [01]", "00с"};
    // Opened at exactly 12:00:01.000. The gap stays a whole hour although the read fell 400 ms
    // into a second, and the logger shows [01] along with the PC.
    QTest::newRow("999 ms: an hour behind, read inside a second")
        << inASecond << utc(2026, 6, 10, 11, 0) << true << qint64(600)
        << QStringList{"2026-06-10 11:00 [01]", "2026-06-10 12:00 [01]", "01ч 00м 00с"}
        << QStringList{"2026-06-10 11:00 [02]", "2026-06-10 12:00 [02]", "01ч 00м 00с"};
    // At the read the logger leads by 5.000 - 0.400 = 4.6 s, which counts as 4 whole seconds. At
    // the opening the PC shows [01] and the logger 1 + 4 = [05].
    QTest::newRow("no 999 ms: ahead, read inside a second")
        << inASecond << utc(2026, 6, 10, 12, 0, 5) << true << qint64(600)
        << QStringList{"2026-06-10 12:00 [05]", "2026-06-10 12:00 [01]", "04с"}
        << QStringList{"2026-06-10 12:00 [06]", "2026-06-10 12:00 [02]", "04с"};

    // Europe/Berlin: summer time from 2026-03-29 02:00 CET, winter time from 2026-10-25
    // 03:00 CEST. The logger keeps its time; the PC's wall clock moves by the hour.
    QTest::newRow("read before, view after the change to summer time")
        << utc(2026, 3, 29, 0, 30) << utc(2026, 3, 29, 1, 30) << true << qint64(kHourMs + 250)
        << QStringList{"2026-03-29 02:30 [00]", "2026-03-29 03:30 [00]", "01ч 00м 00с"}
        << QStringList{"2026-03-29 02:30 [01]", "2026-03-29 03:30 [01]", "01ч 00м 00с"};
    // Read at 01:30 summer time. Two hours later the logger is at 03:30, but the PC has been set
    // back once and shows 02:30.
    QTest::newRow("read before, view after the change to winter time")
        << utc(2026, 10, 24, 23, 30) << utc(2026, 10, 25, 1, 30) << true << qint64(2 * kHourMs + 250)
        << QStringList{"2026-10-25 03:30 [00]", "2026-10-25 02:30 [00]", "01ч 00м 00с"}
        << QStringList{"2026-10-25 03:30 [01]", "2026-10-25 02:30 [01]", "01ч 00м 00с"};
    // 01:30 UTC is the second 02:30 of that night. Taken for the first one, it would produce a
    // difference of an hour where there is none.
    QTest::newRow("read in the repeated hour, its second pass")
        << utc(2026, 10, 25, 1, 30) << utc(2026, 10, 25, 2, 30) << true << qint64(kHourMs + 250)
        << QStringList{"2026-10-25 03:30 [00]", "2026-10-25 03:30 [00]", "00с"}
        << QStringList{"2026-10-25 03:30 [01]", "2026-10-25 03:30 [01]", "00с"};
    // Both instants lie before the clocks go back, so 02:10 plus 30 minutes gives 02:40 on both
    // sides.
    QTest::newRow("read and view in the repeated hour, its first pass")
        << utc(2026, 10, 25, 0, 10) << utc(2026, 10, 25, 2, 10) << true << qint64(30 * kMinuteMs + 250)
        << QStringList{"2026-10-25 02:40 [00]", "2026-10-25 02:40 [00]", "00с"}
        << QStringList{"2026-10-25 02:40 [01]", "2026-10-25 02:40 [01]", "00с"};
    // The PC goes from 01:59:59 straight to 03:00:00 while the logger goes to 02:00:00, so one
    // tick has to bring in the hour's difference.
    QTest::newRow("a tick across the change to summer time")
        << utc(2026, 3, 29, 0, 59, 59) << utc(2026, 3, 29, 1, 59, 59) << true << qint64(250)
        << QStringList{"2026-03-29 01:59 [59]", "2026-03-29 01:59 [59]", "00с"}
        << QStringList{"2026-03-29 02:00 [00]", "2026-03-29 03:00 [00]", "01ч 00м 00с"};
    // The opposite case: the PC falls back from 02:59:59 to 02:00:00, and the logger runs on to
    // 03:00:00.
    QTest::newRow("a tick across the change to winter time")
        << utc(2026, 10, 25, 0, 59, 59) << utc(2026, 10, 25, 2, 59, 59) << true << qint64(250)
        << QStringList{"2026-10-25 02:59 [59]", "2026-10-25 02:59 [59]", "00с"}
        << QStringList{"2026-10-25 03:00 [00]", "2026-10-25 02:00 [00]", "01ч 00м 00с"};
}

void TestRealTimeForm::clockAgainstThePc()
{
    QFETCH(QDateTime, readAt);
    QFETCH(QDateTime, logger);
    QFETCH(bool, running);
    QFETCH(qint64, viewAfterMs);
    QFETCH(QStringList, atOpening);
    QFETCH(QStringList, aSecondLater);

    std::shared_ptr<Ds1921Chip> chip;
    TabletDevice *device = attach(0x1001, &chip);
    QVERIFY(device);
    // The local variable readAt hides the method of the same name, hence this->.
    this->readAt(device, *chip, readAt, logger, running);
    // A failed check inside readAt() returns from readAt() only, so the test has to stop itself
    // here.
    if (QTest::currentTestFailed())
        return;
    m_clock->advanceMs(viewAfterMs);

    ScriptedDialogs dialogs;
    // Cleared after the read, so that whatever the trace holds at the end came from the viewer.
    m_bus->bus->clearTrace();
    RealTimeForm form;
    form.showForDevice(device);
    QVERIFY(dialogs.asked.isEmpty());
    QVERIFY(form.isVisible());
    QVERIFY(form.activeTimerId() != 0);
    QCOMPARE(fieldsOf(form), atOpening);
    saveWindowGrab(&form, running ? QStringLiteral("running") : QStringLiteral("stopped"));

    // The virtual time does not move by itself; it is advanced first, then the tick is delivered
    // by hand.
    m_clock->advanceMs(kSecondMs);
    tick(form);
    QCOMPARE(fieldsOf(form), aSecondLater);
    // The viewer makes no logger call: nothing went over the bus.
    QVERIFY(m_bus->bus->trace().isEmpty());
    QVERIFY(dialogs.asked.isEmpty());
}

void TestRealTimeForm::ticksStepOneSecond()
{
    std::shared_ptr<Ds1921Chip> chip;
    TabletDevice *device = attach(0x1002, &chip);
    // The logger leads by 5.000 - 0.730 = 4.27 s at the read, hence the constant 4 seconds
    // expected in the loop.
    readAt(device, *chip, utc(2026, 6, 10, 10, 0, 0, 730), utc(2026, 6, 10, 12, 0, 5), true);
    RealTimeForm form;
    form.showForDevice(device);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm [ss]");
    // The shown texts are parsed back into times so that successive ticks can be compared in
    // seconds, also across a minute's end.
    QDateTime shownPc = QDateTime::fromString(fieldsOf(form).at(1), format);
    QDateTime shownLogger = QDateTime::fromString(fieldsOf(form).at(0), format);
    QVERIFY(shownPc.isValid() && shownLogger.isValid());

    // Ticks come late or early by up to 450 ms; every one shows the next second.
    quint32 seed = 12345;
    for (int i = 0; i < 200; ++i) {
        const qint64 armedAt = m_clock->currentMSecsSinceEpoch();
        // The delay is worked out anew after each tick, so a late or early tick does not push the
        // following ones off. From 730 ms into a second it is 770 ms, which aims at the middle of
        // the next second.
        QCOMPARE(form.tickIntervalMs(), RealTimeForm::msToNextTick(armedAt));
        // A fixed seed gives the same sequence on each run, so a failure can be repeated. Unsigned
        // arithmetic makes the overflow a defined wrap-around.
        seed = seed * 1103515245u + 12345u;
        // The remainder runs from 0 to 900, so the jitter runs from -450 to 450. Around the middle
        // of a second that lands between 50 and 950 ms, still inside the intended second.
        const qint64 jitter = qint64((seed >> 16) % 901) - 450;
        m_clock->setMSecsSinceEpoch(armedAt + form.tickIntervalMs() + jitter);
        tick(form);
        const QDateTime pc = QDateTime::fromString(fieldsOf(form).at(1), format);
        const QDateTime loggerTime = QDateTime::fromString(fieldsOf(form).at(0), format);
        // Exactly one second per tick: 0 would mean a second shown twice, 2 a second skipped.
        QCOMPARE(shownPc.secsTo(pc), qint64(1));
        QCOMPARE(shownLogger.secsTo(loggerTime), qint64(1));
        QCOMPARE(fieldsOf(form).at(2), QStringLiteral("04с")); // 5 s ahead, read 730 ms into a second
        shownPc = pc;
        shownLogger = loggerTime;
    }
}

// The expected delay is 1500 minus the milliseconds already past in the current second, so it lies
// between 501 and 1500 and ends half way through the next second.
void TestRealTimeForm::msToNextTick_data()
{
    QTest::addColumn<qint64>("now");
    QTest::addColumn<int>("expected");
    QTest::newRow("on a second") << qint64(1780000000000) << 1500;
    QTest::newRow("a millisecond in") << qint64(1780000000001) << 1499;
    QTest::newRow("half a second in") << qint64(1780000000500) << 1000;
    QTest::newRow("just past half") << qint64(1780000000501) << 999;
    QTest::newRow("last millisecond") << qint64(1780000000999) << 501;
    // One millisecond before the epoch is 999 ms into its second, so 1500 - 999 = 501. A plain
    // remainder of -1 would give 1501.
    QTest::newRow("before the epoch") << qint64(-1) << 501;
}

void TestRealTimeForm::msToNextTick()
{
    QFETCH(qint64, now);
    QFETCH(int, expected);
    QCOMPARE(RealTimeForm::msToNextTick(now), expected);
}

// Besides the user's ways of closing, the rows cover the program's own: closeForm() and showing no
// logger at all.
void TestRealTimeForm::waysToClose_data()
{
    QTest::addColumn<Action>("close");
    QTest::newRow("Закрыть") << Action([](RealTimeForm &f) {
        QTest::mouseClick(f.findChild<QPushButton *>(QStringLiteral("bt_close")), Qt::LeftButton);
    });
    QTest::newRow("Escape") << Action([](RealTimeForm &f) {
        // Escape is a key press, so the window must be active before it is sent.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    QTest::newRow("title-bar close") << Action([](RealTimeForm &f) { QVERIFY(f.close()); });
    QTest::newRow("no logger") << Action([](RealTimeForm &f) { f.showForDevice(nullptr); });
    QTest::newRow("closeForm") << Action([](RealTimeForm &f) { f.closeForm(); });
}

void TestRealTimeForm::waysToClose()
{
    QFETCH(Action, close);
    std::shared_ptr<Ds1921Chip> chip;
    TabletDevice *device = attach(0x1003, &chip);
    readAt(device, *chip, utc(2026, 6, 10, 10, 0), utc(2026, 6, 10, 12, 0), true);
    RealTimeForm form;
    form.showForDevice(device);
    QVERIFY(form.isVisible());
    QVERIFY(form.activeTimerId() != 0);
    close(form);
    QVERIFY(!form.isVisible());
    // The timer has to stop with the window, or a hidden viewer would go on ticking.
    QCOMPARE(form.activeTimerId(), 0);
}

void TestRealTimeForm::unreadableClock_data()
{
    QTest::addColumn<bool>("neverRead"); // the real driver before any read; else a clock without read time
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("logger never read") << true << false;
    QTest::newRow("clock without the time of its read") << false << false;
    QTest::newRow("logger never read, viewer open for another") << true << true;
    QTest::newRow("no read time, viewer open for another") << false << true;
}

void TestRealTimeForm::unreadableClock()
{
    QFETCH(bool, neverRead);
    QFETCH(bool, shownBefore);
    ScriptedDialogs dialogs;
    RealTimeForm form;
    // Covers a viewer already open for a good logger: it must close, not stay open with the other
    // logger's times.
    if (shownBefore) {
        // This pointer ends with the block; m_chips keeps the chip for the rest of the test.
        std::shared_ptr<Ds1921Chip> chip;
        TabletDevice *good = attach(0x1004, &chip);
        readAt(good, *chip, utc(2026, 6, 10, 10, 0), utc(2026, 6, 10, 12, 0), true);
        form.showForDevice(good);
        QVERIFY(form.isVisible());
    }
    ClockWithoutReadTime withoutReadTime;
    // The attached chip is never read, so the driver has no clock value for it.
    TabletDevice *device = neverRead ? attach(0x1005) : &withoutReadTime;
    QVERIFY(device);
    form.showForDevice(device);
    // Exactly one box for one failed opening, whether or not the viewer was open before.
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.first().kind, QStringLiteral("message"));
    QCOMPARE(dialogs.asked.first().icon, DialogSeam::Icon::Critical);
    QCOMPARE(dialogs.asked.first().title, QStringLiteral("Ошибка"));
    QCOMPARE(dialogs.asked.first().text, QStringLiteral("Ошибка чтения времени"));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.activeTimerId(), 0);
}

void TestRealTimeForm::openedAgainForAnotherLogger_data()
{
    QTest::addColumn<bool>("closedBetween");
    QTest::newRow("closed, then opened for another") << true;
    QTest::newRow("opened for another while shown") << false;
}

void TestRealTimeForm::openedAgainForAnotherLogger()
{
    QFETCH(bool, closedBetween);
    std::shared_ptr<Ds1921Chip> chipA, chipB;
    TabletDevice *a = attach(0x2001, &chipA);
    TabletDevice *b = attach(0x2002, &chipB);
    QVERIFY(a && b && a != b);
    readAt(a, *chipA, utc(2026, 6, 10, 10, 0), utc(2026, 6, 10, 13, 0), true);
    // Read ten seconds after the first logger, and with its clock stopped, so the viewer has to
    // take over the second logger's own read time and state.
    readAt(b, *chipB, utc(2026, 6, 10, 10, 0, 10), utc(2026, 6, 8, 7, 15), false);
    m_clock->advanceMs(200);

    RealTimeForm form;
    form.showForDevice(a);
    // The time is now 10.2 s after the first logger's read, so its 13:00:00 has moved on to [10].
    QCOMPARE(fieldsOf(form),
             (QStringList{"2026-06-10 13:00 [10]", "2026-06-10 12:00 [10]", "01ч 00м 00с"}));
    m_clock->advanceMs(kSecondMs);
    tick(form);
    // Remembered to find out whether opening for another logger keeps the timer or starts a new
    // one.
    const int timer = form.activeTimerId();
    if (closedBetween)
        form.closeForm();
    m_clock->advanceMs(kSecondMs);
    form.showForDevice(b);
    QVERIFY(form.isVisible());
    // Neither offset nor motion of the first logger is left: 07:15:00 stands still, and up to
    // 12:00:12 two days later it is 2 days, 4 hours, 45 minutes and 12 seconds.
    QCOMPARE(fieldsOf(form),
             (QStringList{"2026-06-08 07:15 [00]", "2026-06-10 12:00 [12]", "2д 04ч 45м 12с"}));
    // Compared only if the viewer stayed open. After a close the old timer has ended and the id of
    // the next one is up to Qt.
    if (!closedBetween)
        QCOMPARE(form.activeTimerId(), timer); // the running timer goes on
    QVERIFY(form.activeTimerId() != 0);
}

QTEST_MAIN(TestRealTimeForm)
#include "tst_realtimeform.moc"
