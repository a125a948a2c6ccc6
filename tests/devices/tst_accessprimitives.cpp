#include "emulatedbus.h"
#include "fakelogger.h"

#include "devices/tabletsession.h"
#include "foundation/core/clock.h"

#include <QtTest>

using namespace testbus;
using onewire::emu::Bus;

namespace {

// A chip with a function layer that records what reaches it and answers queued bytes.
class RecordingChip : public onewire::emu::RomDevice
{
public:
    explicit RecordingChip(const Rom &rom) : RomDevice(rom, QStringLiteral("REC")) {}

    void functionBegin() override { ++selections; }
    uint8_t functionTx() override
    {
        if (answers.isEmpty())
            return 0xFF;
        return answers.takeFirst();
    }
    void functionRx(uint8_t line) override { received.append(line); }
    void functionStrongPullup(qint64 micros) override { pullups.append({received.size(), micros}); }

    int selections = 0;
    QVector<uint8_t> answers;
    QVector<uint8_t> received;
    QVector<QPair<int, qint64>> pullups; // (bytes received before the hold, hold length)
};

const char *const kStrongAccessFail = "Warning: TabletDevice::select: StrongAccess fail;";

} // namespace

class TestAccessPrimitives : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void selectAddressesTheLogger();
    void selectRetry_data();
    void selectRetry();
    void selectOnClosedSession();
    void selectWithoutFamilyCode();
    void reselect();
    void reselectResetFails();
    void bytes();
    void strongPullupAfterTheNextByte();
    void bytePrimitivesOnClosedSession();

private:
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_clockScope;
    std::unique_ptr<BusScope> m_bus;
    std::unique_ptr<TabletSession> m_session;
    std::shared_ptr<RecordingChip> m_chip;
    std::unique_ptr<FakeLogger> m_logger;
    const Rom m_rom = makeRom(0x21, 0x00C0FFEE0042ULL);

    std::shared_ptr<Bus> bus() const { return m_bus->bus; }
    int matchRomCount() const { return bus()->traceLines().count(QStringLiteral("rom 55")); }
};

void TestAccessPrimitives::init()
{
    m_clock = std::make_unique<vl::VirtualClock>();
    m_clockScope = std::make_unique<vl::ClockScope>(m_clock.get());
    m_bus = std::make_unique<BusScope>();
    bus()->addRomDevice(makeRom(0x81, 1));
    m_chip = std::make_shared<RecordingChip>(m_rom);
    bus()->attach(m_chip);

    RegistryScope noDrivers; // the scan only has to open the session
    m_session = std::make_unique<TabletSession>();
    m_session->scan();
    QCOMPARE(m_session->adapterState, 3);
    QVERIFY(m_session->handle > 0);
    m_logger = std::make_unique<FakeLogger>(toEntries(m_rom), m_session.get());
    bus()->clearTrace();
    m_clock->clearWaits();
    m_chip->selections = 0; // a search leaves the device it found selected
    m_chip->received.clear();
}

void TestAccessPrimitives::cleanup()
{
    m_logger.reset();
    m_session.reset();
    m_chip.reset();
    m_bus.reset();
    m_clockScope.reset();
    m_clock.reset();
}

void TestAccessPrimitives::selectAddressesTheLogger()
{
    QVERIFY(m_logger->select());
    QStringList expected{QStringLiteral("reset presence"), QStringLiteral("rom 55")};
    for (uint8_t b : m_rom)
        expected << QStringLiteral("rom-byte ") + QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(bus()->traceLines(), expected);
    QCOMPARE(m_chip->selections, 1);
    QVERIFY(m_clock->waits().isEmpty());
}

void TestAccessPrimitives::selectRetry_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("selects");
    QTest::newRow("first try") << 0 << true << 1;
    QTest::newRow("third try") << 2 << true << 3;
    QTest::newRow("eighth try") << 7 << true << 8;
    QTest::newRow("no try") << 8 << false << 8;
    QTest::newRow("no try, more failures pending") << 20 << false << 8;
}

void TestAccessPrimitives::selectRetry()
{
    QFETCH(int, failures);
    QFETCH(bool, result);
    QFETCH(int, selects);
    bus()->failPresence(failures);
    for (int i = 0; i < qMin(failures, 8); ++i)
        QTest::ignoreMessage(QtWarningMsg, kStrongAccessFail);

    const qint64 start = m_clock->currentMSecsSinceEpoch();
    QCOMPARE(m_logger->selectRetry(), result);
    const int failed = result ? selects - 1 : selects;
    QCOMPARE(bus()->traceLines().count(QStringLiteral("reset no presence")), failed);
    QCOMPARE(bus()->traceLines().count(QStringLiteral("reset presence")), result ? 1 : 0);
    // One 100 ms wait after every failed try, the last included; nothing after success.
    QCOMPARE(m_clock->waits(), QVector<qint64>(failed, 100));
    QCOMPARE(m_clock->currentMSecsSinceEpoch() - start, qint64(100) * failed);
    QCOMPARE(m_chip->selections, result ? 1 : 0);
}

void TestAccessPrimitives::selectOnClosedSession()
{
    m_session->endSession();
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::select: session invalid;");
    QVERIFY(!m_logger->select());
    for (int i = 0; i < 8; ++i)
        QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::select: session invalid;");
    QVERIFY(!m_logger->selectRetry());
    QCOMPARE(m_clock->totalWaitedMs(), qint64(800));
    QVERIFY(bus()->traceLines().isEmpty());
}

void TestAccessPrimitives::selectWithoutFamilyCode()
{
    // Entry 0 of 0 would turn the ROM write into a ROM read of the current device.
    QVector<short> rom = toEntries(m_rom);
    rom[0] = 0;
    FakeLogger odd(rom, m_session.get());
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::select: write self ROM fail;");
    QVERIFY(!odd.select());
    FakeLogger shortRom(rom.mid(0, 7), m_session.get());
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::select: write self ROM fail;");
    QVERIFY(!shortRom.select());
    QVERIFY(bus()->traceLines().isEmpty());
}

void TestAccessPrimitives::reselect()
{
    QVERIFY(m_logger->select());
    QVERIFY(m_logger->writeByte(0xAA));
    bus()->clearTrace();
    QVERIFY(m_logger->reselect());
    QCOMPARE(m_chip->selections, 2);
    const QStringList lines = bus()->traceLines();
    // The bus reset of the reselect, then the driver's own reset and Match ROM.
    QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("reset presence"),
                                           QStringLiteral("reset presence"),
                                           QStringLiteral("rom 55")}));
    QCOMPARE(lines.size(), 11);
    QVERIFY(m_logger->writeByte(0x3C));
    QCOMPARE(m_chip->received, (QVector<uint8_t>{0xAA, 0x3C}));
}

void TestAccessPrimitives::reselectResetFails()
{
    QVERIFY(m_logger->select());
    bus()->failPresence(1);
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::reselect: reset fail");
    QVERIFY(!m_logger->reselect());
    QCOMPARE(m_chip->selections, 1);
    QVERIFY(m_clock->waits().isEmpty()); // retrying is the caller's business

    m_session->endSession();
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::reselect: reset fail");
    QVERIFY(!m_logger->reselect());
}

void TestAccessPrimitives::bytes()
{
    QVERIFY(m_logger->select());
    m_chip->answers = {0x5A, 0x00};
    uchar in = 0x11;
    QVERIFY(m_logger->touchByte(0xFF, &in));
    QCOMPARE(in, uchar(0x5A));
    QVERIFY(m_logger->touchByte(0xFF, &in));
    QCOMPARE(in, uchar(0x00));
    QVERIFY(m_logger->touchByte(0xFF, &in)); // nothing queued: the line stays high
    QCOMPARE(in, uchar(0xFF));
    QVERIFY(m_logger->writeByte(0x0F));
    QVERIFY(m_logger->touchByte(0x33, nullptr));
    QCOMPARE(m_chip->received, (QVector<uint8_t>{0x5A, 0x00, 0xFF, 0x0F, 0x33}));
}

void TestAccessPrimitives::strongPullupAfterTheNextByte()
{
    QVERIFY(m_logger->select());
    QVERIFY(m_logger->writeByte(0x11));
    QVERIFY(m_logger->setStrongPullup(1));
    QVERIFY(bus()->strongPullupArmed());
    QVERIFY(!bus()->strongPullupActive());
    QVERIFY(m_logger->writeByte(0x44));
    QVERIFY(bus()->strongPullupActive());
    TabletDevice::delayMs(750);
    QVERIFY(m_logger->setStrongPullup(0));
    QVERIFY(!bus()->strongPullupActive());

    // The hold came after the armed byte, lasted the wait, and reached the chip.
    QCOMPARE(m_chip->pullups, (QVector<QPair<int, qint64>>{{2, 750000}}));
    const QStringList lines = bus()->traceLines();
    const int write = lines.indexOf(QStringLiteral("write 44"));
    QVERIFY(write > 0);
    QCOMPARE(lines.indexOf(QStringLiteral("strong pull-up 750000 us")), write + 1);
    QCOMPARE(lines.filter(QStringLiteral("strong pull-up")).size(), 1);
}

void TestAccessPrimitives::bytePrimitivesOnClosedSession()
{
    m_session->endSession();
    uchar in = 0x77;
    QVERIFY(!m_logger->touchByte(0xFF, &in));
    QCOMPARE(in, uchar(0x77));
    QVERIFY(!m_logger->writeByte(0x00));
    QVERIFY(!m_logger->setStrongPullup(1));
}

QTEST_GUILESS_MAIN(TestAccessPrimitives)
#include "tst_accessprimitives.moc"
