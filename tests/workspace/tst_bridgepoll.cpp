// The logger panel's poll of the demo bus through each emulated bridge: the DS2490's and the
// DS2480B's own searches list the same loggers and the same adapter as the direct link, also
// when the bridge's answers come back damaged.

#include "foundation/core/clock.h"
#include "foundation/settings.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/busfile.h"
#include "onewire/port.h"
#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"
#include "tests/support/scripteddialogs.h"
#include "tests/workspace/fakeautoprogpage.h"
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

} // namespace

class TestBridgePoll : public QObject
{
    Q_OBJECT

private slots:
    void sameLoggersThroughEveryBridge_data();
    void sameLoggersThroughEveryBridge();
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

QTEST_MAIN(TestBridgePoll)
#include "tst_bridgepoll.moc"
