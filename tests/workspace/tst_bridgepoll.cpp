// The logger panel's poll of the demo bus through each emulated bridge: the DS2490's and the
// DS2480B's own searches list the same loggers and the same adapter as the direct link, also
// when the bridge's answers come back damaged; and the panel keeps every logger still on the
// line when the bridge's search misreads a branch or loggers leave while it runs.

#include "foundation/core/clock.h"
#include "foundation/settings.h"
#include "foundation/statestylesheet.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/busfile.h"
#include "onewire/port.h"
#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"
#include "tests/support/quietpartdevice.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/windowgrab.h"
#include "tests/workspace/fakeautoprogpage.h"
#include "tests/workspace/panelfixture.h"
#include "workspace/deviceform.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using testbridge::Bridge;

Q_DECLARE_METATYPE(Bridge)

namespace {

// What the panel shows after its polls: the adapter's state and serial, then the rows.
// fault: "flip", a branch told the other way in the CRC byte of every ROM the bridge's own
// search answers; "lose", the DS2480B's last answer byte of every search pass lost.
QStringList pollThrough(Bridge bridge, const QString &fault = QString())
{
    QTemporaryDir dir;
    vl::VirtualClock clock(QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
    vl::ClockScope scope(&clock);
    Settings::setStorageDirForTesting(dir.path());
    Settings::resetForTesting();
    ScriptedDialogs dialogs;
    QString error;
    std::shared_ptr<onewire::emu::Bus> bus = onewire::emu::BusFile::load(
        QStringLiteral(VL_SOURCE_DIR "/examples/demo-bus.json"), &error);
    if (!bus)
        return QStringList{QStringLiteral("demo bus: ") + error};
    QStringList shown;
    {
        testbridge::BridgePort port(bridge, bus);
        if (fault == QLatin1String("flip") && port.ds2490())
            port.ds2490()->flipSearchAnswer(56, 0);
        if (fault == QLatin1String("flip") && port.ds2480b())
            port.ds2480b()->flipSearchAnswer(56, 0);
        if (fault == QLatin1String("lose") && port.ds2480b())
            port.ds2480b()->loseSearchAnswer(0);
        auto *page = new FakeAutoProgPage;
        auto panel = std::make_unique<DeviceForm>(page); // its constructor polls once
        panel->stopPollTimerForTesting();
        for (int poll = 0; poll < 2; ++poll) {
            clock.advanceMs(DeviceForm::pollIntervalMs);
            panel->poll();
        }
        shown << panel->findChild<QLineEdit *>(QStringLiteral("ed_adapterState"))->text()
              << panel->findChild<QLineEdit *>(QStringLiteral("ed_adapterSn"))->text();
        auto *list = panel->findChild<QListWidget *>(QStringLiteral("list_deviceList"));
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        panel.reset();
    }
    Settings::resetForTesting();
    Settings::setStorageDirForTesting(QString());
    return shown;
}

QVector<testbus::Rom> busRomsInSearchOrder(const onewire::emu::Bus &bus)
{
    QVector<testbus::Rom> roms;
    for (const auto &device : bus.devices())
        roms << device->rom();
    std::sort(roms.begin(), roms.end(), testbus::searchesBefore);
    return roms;
}

} // namespace

class TestBridgePoll : public QObject
{
    Q_OBJECT

private slots:
    void sameLoggersThroughEveryBridge_data();
    void sameLoggersThroughEveryBridge();
    void loggersOnTheLineStay_data();
    void loggersOnTheLineStay();
    void quietLineGivesTheAdapterUp_data();
    void quietLineGivesTheAdapterUp();
    void loggerBehindAMissedBranch_data();
    void loggerBehindAMissedBranch();
};

void TestBridgePoll::sameLoggersThroughEveryBridge_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("fault");
    for (Bridge bridge : {Bridge::Ds2490, Bridge::Ds2480b}) {
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "as it should be"))) << bridge << "";
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "a bit of every ROM flipped"))) << bridge << "flip";
    }
    QTest::newRow("DS2480B: the last answer byte of every pass lost") << Bridge::Ds2480b << "lose";
}

void TestBridgePoll::sameLoggersThroughEveryBridge()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, fault);
    const QStringList direct = pollThrough(Bridge::Direct);
    // The adapter, its serial and the demo bus's four loggers.
    QCOMPARE(direct.size(), 6);
    QCOMPARE(direct.first(), QStringLiteral("Адаптер найден"));
    QCOMPARE(pollThrough(bridge, fault).join(QLatin1Char('\n')), direct.join(QLatin1Char('\n')));
}

// The panel with the ID chip and DS1921 loggers (four thermometers first in one row) through
// a bridge whose search, in one poll, misses loggers that are still on the line: the DS2480B
// losing the discrepancy flag of the bit where a pass branched last (that of bit 0 in the pass
// that finds the fourth ROM hides the ID chip and every logger; that of the pass that finds
// the eleventh hides the loggers after it), the DS2490 a bit of the map after the fifteenth
// ROM, two loggers leaving while the search runs, or, in the first pass, the thermometer it
// follows (these two through the emulated bus's own link too). The panel keeps every row of a logger on the line
// and "Адаптер найден" (never "Неизвестный адаптер" or "Замыкание линии"); a logger taken off then leaves at the
// next poll.
void TestBridgePoll::loggersOnTheLineStay_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("thermometers");
    QTest::addColumn<int>("loggers");
    QTest::addColumn<int>("pass"); // "flag", "map": the pass (from 1) whose branch is misread
    const Bridge serial = Bridge::Ds2480b, usb = Bridge::Ds2490;
    QTest::newRow("DS2480B: thermometers first, flag of bit 0 lost in the pass of the fourth ROM")
        << serial << "flag" << 4 << 15 << 4;
    QTest::newRow("DS2480B: flag lost in the pass of the eleventh ROM") << serial << "flag" << 0 << 15 << 11;
    QTest::newRow("DS2490: a bit of the map after the fifteenth ROM lost") << usb << "map" << 0 << 25 << 15;
    for (Bridge bridge : {usb, serial, Bridge::Direct}) {
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "two loggers leave during the search")))
            << bridge << "leave" << 0 << 15 << 0;
        QTest::newRow(qPrintable(testbridge::rowName(bridge, "the device of the first pass leaves in it")))
            << bridge << "first pass" << 1 << 15 << 0;
    }
}

void TestBridgePoll::loggersOnTheLineStay()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, fault);
    QFETCH(int, thermometers);
    QFETCH(int, loggers);
    QFETCH(int, pass);
    panel::Fixture f;
    onewire::emu::Bus &bus = *f.bus->bus;
    for (int k = 1; k <= thermometers; ++k)
        bus.addRomDevice(testbus::makeRom(0x28, quint64(k) * 0x0A0B0C));
    f.addIdChip();
    for (int k = 1; k <= loggers; ++k)
        f.addDs1921(quint64(k) * 0x010203);
    bus.setTraceEnabled(false);
    const QVector<testbus::Rom> order = busRomsInSearchOrder(bus);
    testbridge::BridgePort port(bridge, f.bus->bus);
    DeviceForm &panel = f.makePanel();
    const QStringList rows = f.rows();
    QCOMPARE(rows.size(), loggers);
    QCOMPARE(f.adapterText(), QStringLiteral("Адаптер найден"));
    const QString serialNumber = f.serialText();

    QStringList stayed = rows;
    QString struck;
    if (fault == QLatin1String("flag")) {
        const int bit = testbus::branchBit(order.at(pass - 1), order.at(pass));
        port.ds2480b()->loseDiscrepancyFlag(bit, pass);
        struck = QStringLiteral("flag of bit %1 lost").arg(bit);
    } else if (fault == QLatin1String("map")) {
        const int bit = testbus::branchBit(order.at(pass - 1), order.at(pass));
        port.ds2490()->loseMapBit(bit, 1);
        struck = QStringLiteral("bit %1 of the map lost").arg(bit);
    } else if (fault == QLatin1String("leave")) {
        // The fifth of the search order is found, then it and the sixth leave.
        for (int k = 4; k <= 5; ++k) {
            bus.leaveAfterBytes(bus.find(order.at(k)).get(), 6);
            stayed.removeAll(f.rowOf(f.deviceOf(order.at(k))));
        }
    } else {
        bus.leaveAfterSlots(bus.find(order.first()).get(), 100);
    }
    if (port.ds2480b())
        port.ds2480b()->clearTrace();
    if (port.ds2490())
        port.ds2490()->clearTrace();
    f.clock->advanceMs(DeviceForm::pollIntervalMs);
    panel.poll();
    if (!struck.isEmpty()) {
        const QStringList trace = port.ds2480b() ? port.ds2480b()->trace() : port.ds2490()->trace();
        QVERIFY2(!trace.filter(struck).isEmpty(), qPrintable(struck));
    } else {
        QVERIFY(bus.devices().size() < size_t(order.size()));
    }
    QCOMPARE(f.adapterText(), QStringLiteral("Адаптер найден"));
    QCOMPARE(f.serialText(), serialNumber);
    // A logger found before it left may stay a poll longer; every logger still there stays.
    for (const QString &row : stayed)
        QVERIFY2(f.rows().contains(row), qPrintable(row));
    QVERIFY(saveWindowGrab(
        &panel, QStringLiteral("bridge-poll-")
                    + QString::fromLatin1(QTest::currentDataTag())
                          .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"))));

    // A logger taken off leaves at the next poll.
    const testbus::Rom last = order.last();
    const QString lastRow = f.rowOf(f.deviceOf(last));
    stayed.removeAll(lastRow);
    QVERIFY(bus.detach(bus.find(last).get()));
    f.clock->advanceMs(DeviceForm::pollIntervalMs);
    panel.poll();
    QCOMPARE(f.rows(), stayed);
    QCOMPARE(f.adapterText(), QStringLiteral("Адаптер найден"));
    f.panel.reset();
}

// The ID chip and every logger taken off, and a part left on the line that gives its presence
// and never answers the search: every poll's search breaks off. The panel keeps "Адаптер
// найден" and the rows over the first two such polls, then shows that it looks for the adapter
// again, the rows still there; with the ID chip and the loggers back (the part beside them)
// the next poll shows the adapter found, and so does every poll after it.
void TestBridgePoll::quietLineGivesTheAdapterUp_data()
{
    QTest::addColumn<Bridge>("bridge");
    for (Bridge bridge : {Bridge::Ds2490, Bridge::Ds2480b, Bridge::Direct})
        QTest::newRow(qPrintable(testbridge::bridgeName(bridge))) << bridge;
}

void TestBridgePoll::quietLineGivesTheAdapterUp()
{
    QFETCH(Bridge, bridge);
    panel::Fixture f;
    onewire::emu::Bus &bus = *f.bus->bus;
    f.addIdChip();
    for (int k = 1; k <= 15; ++k)
        f.addDs1921(quint64(k) * 0x010203);
    bus.setTraceEnabled(false);
    testbridge::BridgePort port(bridge, f.bus->bus);
    DeviceForm &panel = f.makePanel();
    const QStringList rows = f.rows();
    QCOMPARE(rows.size(), 15);
    const QString found = QStringLiteral("Адаптер найден");
    QCOMPARE(f.adapterText(), found);
    const QString serialNumber = f.serialText();
    QCOMPARE(serialNumber.size(), 16);

    const std::vector<std::shared_ptr<onewire::emu::Device>> sound = bus.devices();
    for (const auto &device : sound)
        QVERIFY(bus.detach(device.get()));
    bus.attach(std::make_shared<testbus::QuietPartDevice>(testbus::makeRom(0x28, 0x0A0B0C)));
    const auto poll = [&] {
        f.clock->advanceMs(DeviceForm::pollIntervalMs);
        panel.poll();
    };
    for (int broken = 1; broken <= 2; ++broken) {
        poll();
        QCOMPARE(f.adapterText(), found);
        QCOMPARE(f.adapterStyle(), stateStyleSheet(GoodState));
        QCOMPARE(f.serialText(), serialNumber);
        QCOMPARE(f.rows(), rows);
    }
    for (int broken = 3; broken <= 5; ++broken) {
        poll();
        QCOMPARE(f.adapterText(), QStringLiteral("Идёт поиск адаптера..."));
        QCOMPARE(f.adapterStyle(), QString());
        QVERIFY(f.serialText().isEmpty());
        QCOMPARE(f.rows(), rows);
    }
    QVERIFY(saveWindowGrab(&panel, QStringLiteral("bridge-poll-quiet-line-")
                                       + testbridge::bridgeName(bridge).remove(QLatin1Char(' '))));

    for (const auto &device : sound)
        bus.attach(device);
    for (int back = 1; back <= 4; ++back) {
        poll();
        QCOMPARE(f.adapterText(), found);
        QCOMPARE(f.adapterStyle(), stateStyleSheet(GoodState));
        QCOMPARE(f.serialText(), serialNumber);
        QCOMPARE(f.rows(), rows);
    }
    f.panel.reset();
}

// A bridge that misreads one branch in every pass (the DS2480B's discrepancy flag of that bit
// lost, the DS2490's bit of the map after the fifteenth ROM): the loggers listed behind it
// keep their rows, as their verify finds them, and a logger put on behind it is listed within
// five polls, the bridge's search counted wrong for what it missed. Every row and "Адаптер
// найден" stay at every poll.
void TestBridgePoll::loggerBehindAMissedBranch_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("loggers");
    QTest::addColumn<int>("pass"); // the pass (from 1) whose branch is misread
    QTest::newRow("DS2480B") << Bridge::Ds2480b << 15 << 4;
    QTest::newRow("DS2490") << Bridge::Ds2490 << 22 << 15;
}

void TestBridgePoll::loggerBehindAMissedBranch()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, loggers);
    QFETCH(int, pass);
    panel::Fixture f;
    onewire::emu::Bus &bus = *f.bus->bus;
    f.addIdChip();
    for (int k = 1; k <= loggers; ++k)
        f.addDs1921(quint64(k) * 0x010203);
    bus.setTraceEnabled(false);
    const QVector<testbus::Rom> order = busRomsInSearchOrder(bus);
    const int bit = testbus::branchBit(order.at(pass - 1), order.at(pass));
    int behind = pass;
    while (behind + 1 < order.size() && testbus::branchBit(order.at(pass), order.at(behind + 1)) > bit)
        ++behind;
    QVERIFY2(behind > pass, "a branch with two loggers behind it");
    const std::shared_ptr<onewire::emu::Device> newcomer = bus.find(order.at(behind));
    QVERIFY(bus.detach(newcomer.get()));
    testbridge::BridgePort port(bridge, f.bus->bus);
    DeviceForm &panel = f.makePanel();
    const QStringList rows = f.rows();
    QCOMPARE(rows.size(), loggers - 1);

    if (port.ds2480b())
        port.ds2480b()->loseDiscrepancyFlag(bit, 0);
    else
        port.ds2490()->loseMapBit(bit, 0);
    bus.attach(newcomer);
    int polls = 0;
    while (f.rows().size() < loggers && polls < 8) {
        f.clock->advanceMs(DeviceForm::pollIntervalMs);
        panel.poll();
        ++polls;
        for (const QString &row : rows)
            QVERIFY2(f.rows().contains(row), qPrintable(row));
        QCOMPARE(f.adapterText(), QStringLiteral("Адаптер найден"));
    }
    QVERIFY2(polls <= 5, qPrintable(QStringLiteral("listed after %1 polls").arg(polls)));
    QVERIFY(f.rows().contains(f.rowOf(f.deviceOf(order.at(behind)))));
    f.clock->advanceMs(DeviceForm::pollIntervalMs);
    panel.poll();
    QCOMPARE(f.rows().size(), loggers);
    QCOMPARE(f.adapterText(), QStringLiteral("Адаптер найден"));
    f.panel.reset();
}

QTEST_MAIN(TestBridgePoll)
#include "tst_bridgepoll.moc"
