/*
 * Tests the addressing, byte and retry primitives of the logger base class and the access toolkit
 * built on them. Each test gets an emulated bus with a RecordingChip, a session opened by a scan,
 * and a FakeLogger that drives the chip. A test queues the chip's answers, calls a primitive, then
 * checks the bytes received, the bus trace and the waits. Waits run on a virtual clock, so their
 * number and length can be compared exactly. The answer queue moves on with every byte on the
 * line, so it has to match the exact traffic.
 */
#include "tests/support/emulatedbus.h"
#include "tests/support/fakelogger.h"

#include "devices/accessprimitives.h"
#include "devices/tabletsession.h"
#include "foundation/core/crc.h"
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
    // One answer is used up per byte, even while the master is writing. Tests therefore queue 0xFF
    // for each byte the chip only listens to, which leaves the master's bits unchanged on the
    // line.
    uint8_t functionTx() override
    {
        if (answers.isEmpty())
            return 0xFF;
        return answers.takeFirst();
    }
    // This is the byte as the line carried it: when the master sends 0xFF to read and the chip
    // answers 0x5A, 0x5A is recorded.
    void functionRx(uint8_t line) override { received.append(line); }
    void functionStrongPullup(qint64 micros) override { pullups.append({received.size(), micros}); }

    int selections = 0;
    QVector<uint8_t> answers;
    QVector<uint8_t> received;
    QVector<QPair<int, qint64>> pullups; // (bytes received before the hold, hold length)
};

// QtTest compares the whole message, so this has to match the driver's warning to the last
// character.
const char *const kStrongAccessFail = "Warning: TabletDevice::select: StrongAccess fail;";

using access::Outcome;

// The two bytes a logger sends after data: the complement of their CRC-16, low byte first.
QVector<uint8_t> crcBytes(const QVector<uint8_t> &covered, uint16_t crc = 0)
{
    crc = crc::crc16Arc(covered.constData(), size_t(covered.size()), crc);
    // For "123456789" the CRC register ends at 0xBB3D; its complement 0x44C2 goes out as C2 44.
    return {static_cast<uint8_t>(~crc & 0xFF), static_cast<uint8_t>((~crc >> 8) & 0xFF)};
}

QVector<uint8_t> bytesOf(const QByteArray &text)
{
    QVector<uint8_t> bytes;
    for (char c : text)
        bytes.append(static_cast<uint8_t>(c));
    return bytes;
}

ByteVector toByteVector(const QVector<uint8_t> &bytes)
{
    ByteVector v;
    for (uint8_t b : bytes)
        v.append(b);
    return v;
}

// Past the end of a script this gives a null character, which never equals 'd', so attempts beyond
// the script count as failed.
QChar charAt(const QString &text, int i)
{
    return i < text.size() ? text.at(i) : QChar();
}

// A script of attempt outcomes: "d" done, "a" again, "g" give up.
QVector<Outcome> outcomes(const QString &script)
{
    QVector<Outcome> list;
    for (QChar c : script)
        list.append(c == 'd' ? Outcome::Done : c == 'g' ? Outcome::GiveUp : Outcome::Again);
    return list;
}

} // namespace

// QtTest runs init and cleanup around every test function and every data row, so no queued answer,
// wait or trace line carries over from one row to the next.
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

    // The driver toolkit.
    void retry_data();
    void retry();
    void crcKnownAnswer_data();
    void crcKnownAnswer();
    void readPagesAcrossPages_data();
    void readPagesAcrossPages();
    void readerPageStep_data();
    void readerPageStep();
    void memoryPageStep();
    void strongPullupWait();
    void loadScratchpad_data();
    void loadScratchpad();
    void wipeScratchpad();
    void checkMemory_data();
    void checkMemory();
    void writeConfirmed_data();
    void writeConfirmed();
    void romText();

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
    // The clock is put in place before the bus and the session, so that waits during the scan also
    // run in virtual time.
    m_clock = std::make_unique<vl::VirtualClock>();
    m_clockScope = std::make_unique<vl::ClockScope>(m_clock.get());
    m_bus = std::make_unique<BusScope>();
    // With a second device on the bus, the logger has to be addressed by its ROM code to be
    // reached alone.
    bus()->addRomDevice(makeRom(0x81, 1));
    m_chip = std::make_shared<RecordingChip>(m_rom);
    bus()->attach(m_chip);

    RegistryScope noDrivers; // the scan only has to open the session
    m_session = std::make_unique<TabletSession>();
    m_session->scan();
    QCOMPARE(m_session->adapterState, 3);
    QVERIFY(m_session->handle > 0);
    m_logger = std::make_unique<FakeLogger>(toEntries(m_rom), m_session.get());
    // The scan has left its own traffic and waits behind; they are dropped so that tests can
    // compare complete lists.
    bus()->clearTrace();
    m_clock->clearWaits();
    m_chip->selections = 0; // a search leaves the device it found selected
    m_chip->received.clear();
}

// Users go before what they use: the logger points to the session, and the clock scope holds a
// plain pointer to the clock.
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
    // Comparing the whole trace also proves that nothing but one reset, the Match ROM command and
    // the eight ROM bytes was sent.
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
    // Twenty pending failures still give eight tries, which shows that the limit and not the end
    // of the failures stops the loop.
    QTest::newRow("no try, more failures pending") << 20 << false << 8;
}

void TestAccessPrimitives::selectRetry()
{
    QFETCH(int, failures);
    QFETCH(bool, result);
    QFETCH(int, selects);
    bus()->failPresence(failures);
    // One warning is expected per failed try, and no more than eight tries are made. QtTest also
    // fails the test if an announced message does not appear.
    for (int i = 0; i < qMin(failures, 8); ++i)
        QTest::ignoreMessage(QtWarningMsg, kStrongAccessFail);

    const qint64 start = m_clock->currentMSecsSinceEpoch();
    QCOMPARE(m_logger->selectRetry(), result);
    // In the row "third try" two of the three selects fail, so two waits of 100 ms and 200 ms of
    // elapsed time are expected.
    const int failed = result ? selects - 1 : selects;
    QCOMPARE(bus()->traceLines().count(QStringLiteral("reset no presence")), failed);
    QCOMPARE(bus()->traceLines().count(QStringLiteral("reset presence")), result ? 1 : 0);
    // One 100 ms wait after every failed try, the last included; nothing after success.
    QCOMPARE(m_clock->waits(), QVector<qint64>(failed, 100));
    QCOMPARE(m_clock->currentMSecsSinceEpoch() - start, qint64(100) * failed);
    // Without a presence pulse the chip is never addressed, so failed tries leave its count at
    // zero.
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
    // All 800 ms come from the eight tries of selectRetry; the single select before it adds no
    // wait.
    QCOMPARE(m_clock->totalWaitedMs(), qint64(800));
    // The closed session is noticed before the bus is touched, so not even a reset appears.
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
    // Seven entries are one short of a ROM code and are refused in the same way as a zero family
    // code.
    FakeLogger shortRom(rom.mid(0, 7), m_session.get());
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::select: write self ROM fail;");
    QVERIFY(!shortRom.select());
    // Both refusals come before any bus traffic; a reset sent first would show up here.
    QVERIFY(bus()->traceLines().isEmpty());
}

void TestAccessPrimitives::reselect()
{
    QVERIFY(m_logger->select());
    QVERIFY(m_logger->writeByte(0xAA));
    bus()->clearTrace();
    QVERIFY(m_logger->reselect());
    // One selection comes from select and one from reselect.
    QCOMPARE(m_chip->selections, 2);
    const QStringList lines = bus()->traceLines();
    // The bus reset of the reselect, then the driver's own reset and Match ROM.
    QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("reset presence"),
                                           QStringLiteral("reset presence"),
                                           QStringLiteral("rom 55")}));
    // Two resets, the Match ROM command and eight ROM bytes make 11 lines.
    QCOMPARE(lines.size(), 11);
    QVERIFY(m_logger->writeByte(0x3C));
    QCOMPARE(m_chip->received, (QVector<uint8_t>{0xAA, 0x3C}));
}

void TestAccessPrimitives::reselectResetFails()
{
    QVERIFY(m_logger->select());
    // The single failure hits the first reset of the reselect, so the chip is not selected a
    // second time.
    bus()->failPresence(1);
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::reselect: reset fail");
    QVERIFY(!m_logger->reselect());
    QCOMPARE(m_chip->selections, 1);
    QVERIFY(m_clock->waits().isEmpty()); // retrying is the caller's business

    // A closed session ends in the same warning as a missing presence pulse.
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
    // A null pointer is accepted when the byte read back is of no interest.
    QVERIFY(m_logger->touchByte(0x33, nullptr));
    // The first three entries are the chip's answers, since the master sent 0xFF; the last two are
    // the bytes the master wrote.
    QCOMPARE(m_chip->received, (QVector<uint8_t>{0x5A, 0x00, 0xFF, 0x0F, 0x33}));
}

void TestAccessPrimitives::strongPullupAfterTheNextByte()
{
    QVERIFY(m_logger->select());
    QVERIFY(m_logger->writeByte(0x11));
    // Switching on only arms the pull-up. It becomes active with the end of the next byte, so it
    // has to be requested before the byte it follows.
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
    // indexOf gives -1 for a missing line, and without this check the next comparison would look
    // for the hold at index 0.
    QVERIFY(write > 0);
    QCOMPARE(lines.indexOf(QStringLiteral("strong pull-up 750000 us")), write + 1);
    QCOMPARE(lines.filter(QStringLiteral("strong pull-up")).size(), 1);
}

void TestAccessPrimitives::bytePrimitivesOnClosedSession()
{
    m_session->endSession();
    uchar in = 0x77;
    QVERIFY(!m_logger->touchByte(0xFF, &in));
    // A failed touch leaves the caller's variable as it was.
    QCOMPARE(in, uchar(0x77));
    QVERIFY(!m_logger->writeByte(0x00));
    QVERIFY(!m_logger->setStrongPullup(1));
}

// ---------------------------------------------------------------------------------------
// The driver toolkit

void TestAccessPrimitives::retry_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("waits");
    QTest::newRow("first attempt") << "d" << true << 1 << 0;
    QTest::newRow("third attempt") << "aad" << true << 3 << 2;
    QTest::newRow("eighth attempt") << "aaaaaaad" << true << 8 << 7;
    // The script's success lies beyond the eighth attempt and is never reached.
    QTest::newRow("eight failures, the last waited for") << "aaaaaaaaad" << false << 8 << 8;
    // Giving up ends the loop without a wait of its own: three attempts, but only the two before
    // the last are waited for.
    QTest::newRow("given up") << "aag" << false << 3 << 2;
    QTest::newRow("given up at once") << "g" << false << 1 << 0;
}

void TestAccessPrimitives::retry()
{
    QFETCH(QString, script);
    QFETCH(bool, result);
    QFETCH(int, attempts);
    QFETCH(int, waits);
    const QVector<Outcome> list = outcomes(script);
    int calls = 0;
    // When the script runs out, the default Again keeps the loop going until its own limit stops
    // it.
    QCOMPARE(access::retry([&] { return list.value(calls++, Outcome::Again); }), result);
    QCOMPARE(calls, attempts);
    QCOMPARE(m_clock->waits(), QVector<qint64>(waits, 100));

    // The same with an attempt that answers bool, and with a count and wait of its own.
    m_clock->clearWaits();
    calls = 0;
    QCOMPARE(access::retry([&] { return list.value(calls++, Outcome::Again) == Outcome::Done; }),
             result);
    // A give-up becomes plain false here, so "aag" goes on past its third entry and uses all eight
    // attempts.
    QCOMPARE(calls, script.contains('g') ? 8 : attempts); // bool knows no giving up
    m_clock->clearWaits();
    calls = 0;
    // The attempt can never succeed, so the given count of 3 and wait of 7 ms decide when it ends.
    QVERIFY(!access::retry([&] { return ++calls < 0; }, 3, 7));
    QCOMPARE(calls, 3);
    QCOMPARE(m_clock->waits(), QVector<qint64>(3, 7));
}

// CRC-16/MAXIM of "123456789" is 0x44C2 (the check value of the CRC catalogue): the logger's
// two bytes after these data are C2 44.
void TestAccessPrimitives::crcKnownAnswer_data()
{
    QTest::addColumn<QVector<uint8_t>>("crc");
    QTest::addColumn<bool>("good");
    QTest::newRow("C2 44") << QVector<uint8_t>{0xC2, 0x44} << true;
    QTest::newRow("swapped") << QVector<uint8_t>{0x44, 0xC2} << false;
    QTest::newRow("one bit off") << QVector<uint8_t>{0xC2, 0x45} << false;
}

void TestAccessPrimitives::crcKnownAnswer()
{
    QFETCH(QVector<uint8_t>, crc);
    QFETCH(bool, good);
    QVERIFY(m_logger->select());
    m_chip->answers = bytesOf("123456789") + crc;
    ByteVector out;
    // Nine bytes that end a page (addresses 23 to 31) are followed by its CRC.
    QCOMPARE(access::readPages(*m_logger, 23, 9, 0, &out), good);
    // The data reach the caller even when the CRC is wrong, so the result has to be checked before
    // they are used.
    QCOMPARE(out, toByteVector(bytesOf("123456789")));
    // Nine data bytes and two CRC bytes were read; a bad CRC does not shorten the transfer.
    QCOMPARE(m_chip->received.size(), 11);
}

void TestAccessPrimitives::readPagesAcrossPages_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("badPage"); // -1: none
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("bytesOut");
    QTest::addColumn<int>("gaps");
    // 0x1F0 to 0x1FF are the last 16 bytes of a page, followed by a whole page and 5 bytes of the
    // next: 53 bytes.
    QTest::newRow("from mid-page, three pages") << 0x1F0 << 16 + 32 + 5 << -1 << true << 53 << 3;
    // The gap runs once before the first byte and once after each good page CRC, the last one
    // included, so two whole pages need three.
    QTest::newRow("two whole pages") << 0x200 << 64 << -1 << true << 64 << 3;
    QTest::newRow("inside one page") << 0x204 << 8 << -1 << true << 8 << 1;
    // The damaged page's 32 bytes are still delivered, but no gap follows it: one at the start and
    // one after the first page.
    QTest::newRow("second page damaged") << 0x200 << 96 << 1 << false << 64 << 2;
    QTest::newRow("first page damaged") << 0x200 << 64 << 0 << false << 32 << 1;
    QTest::newRow("nothing to read") << 0x200 << 0 << -1 << true << 0 << 0;
}

// The command bytes the caller sent are covered by the first page's CRC only. A logger
// powered before each page answers a slot after the power, which is not data.
void TestAccessPrimitives::readPagesAcrossPages()
{
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(int, badPage);
    QFETCH(bool, result);
    QFETCH(int, bytesOut);
    QFETCH(int, gaps);
    const QVector<uint8_t> command{0xA5, access::ta1(address), access::ta2(address)};
    // A power step: the byte the pull-up follows, then the logger's slot.
    const QVector<uint8_t> power{0xFF, 0x5A};
    QVector<uint8_t> data;
    QVector<uint8_t> answers = count > 0 ? power : QVector<uint8_t>();
    QVector<uint8_t> page;
    for (int i = 0; i < count; ++i) {
        // The factor 7 is odd, so values repeat only after 256 addresses, and a skipped or doubled
        // byte shows up in the comparison.
        const uint8_t b = static_cast<uint8_t>((address + i) * 7 + 3);
        data.append(b);
        page.append(b);
        answers.append(b);
        if ((address + i) % 32 == 31) {
            // Pages are counted from the one the read starts in: for 0x1F0, address 0x1FF gives
            // index 0 and 0x21F gives index 1.
            const int index = (address + i) / 32 - address / 32;
            QVector<uint8_t> crc = index == 0 ? crcBytes(command + page) : crcBytes(page);
            if (index == badPage)
                crc[0] ^= 0x01;
            answers += crc;
            answers += power;
            page.clear();
        }
    }
    QVERIFY(m_logger->select());
    m_chip->answers = QVector<uint8_t>(3, 0xFF) + answers; // it listens to the command first
    uint16_t crc = 0;
    QVERIFY(access::send(*m_logger, toByteVector(command), &crc));
    // send carries the CRC over the command bytes, and readPages continues from it for the first
    // page.
    QCOMPARE(crc, crc::crc16Arc(command.constData(), 3));
    int gapCalls = 0;
    // The marker in front shows that existing content is kept; hence the 1 added to the expected
    // size.
    ByteVector out{0xEE}; // bytes are appended
    const auto powerPage = [&] {
        ++gapCalls;
        return access::strongPullupHold(*m_logger, 5);
    };
    QCOMPARE(access::readPages(*m_logger, address, count, crc, &out, powerPage), result);
    QCOMPARE(out.size(), 1 + bytesOut);
    QCOMPARE(out.mid(1), toByteVector(data.mid(0, bytesOut)));
    QCOMPARE(gapCalls, gaps);
    // Every power step held 5 ms after its byte and was ended by the slot after it (a
    // damaged page has no power step after it).
    QCOMPARE(m_chip->pullups.size(), gaps);
    for (const auto &hold : m_chip->pullups)
        QCOMPARE(hold.second, qint64(5000));
    // Without a place for the data the read is refused.
    QVERIFY(!access::readPages(*m_logger, address, 1, 0, nullptr));
    // A gap that fails ends the read before its page.
    m_chip->answers = answers;
    out.clear();
    // An empty read calls no gap, so a failing gap has nothing to stop there.
    if (count > 0) {
        QVERIFY(!access::readPages(*m_logger, address, count, crc, &out, [] { return false; }));
        QVERIFY(out.isEmpty());
    }
}

void TestAccessPrimitives::readerPageStep_data()
{
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<QString>("opens"); // outcome of each openAt, "d" or "a"
    QTest::addColumn<QString>("nexts"); // outcome of each nextPage
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<int>("waits");
    QTest::addColumn<int>("openCalls");
    QTest::newRow("open read continues") << true << "" << "d" << true << true << 0 << 0;
    QTest::newRow("continuation fails, fresh read") << true << "d" << "a" << true << true << 1 << 1;
    QTest::newRow("opened at the end") << false << "d" << "" << true << true << 0 << 1;
    QTest::newRow("opened on the third attempt") << false << "aad" << "" << true << true << 2 << 3;
    // The first attempt continues the open read and the other seven open a new one, which makes
    // eight attempts but only seven opens.
    QTest::newRow("eight failures") << true << "aaaaaaaaa" << "a" << false << false << 8 << 7;
}

// Every failed attempt leaves the image as it was before the step.
void TestAccessPrimitives::readerPageStep()
{
    QFETCH(bool, openBefore);
    QFETCH(QString, opens);
    QFETCH(QString, nexts);
    QFETCH(bool, result);
    QFETCH(bool, openAfter);
    QFETCH(int, waits);
    QFETCH(int, openCalls);
    // Two pages are already in the image, so the next one belongs at address 64.
    ByteVector image(64, 0x11);
    bool open = openBefore;
    QVector<int> openedAt;
    int nextCalls = 0;
    const auto page = [&image](bool ok) {
        QCOMPARE(image.size(), 64); // a failed attempt was cut back
        // A failed attempt leaves 5 stray bytes behind. If the step did not cut them off, the next
        // page would start at 69.
        image += ByteVector(ok ? 32 : 5, 0x22);
    };
    const bool ok = access::readerPageStep(
        image, open,
        [&](int address) {
            const bool success = charAt(opens, openedAt.size()) == 'd';
            openedAt.append(address);
            page(success);
            return success;
        },
        [&] {
            const bool success = charAt(nexts, nextCalls++) == 'd';
            page(success);
            return success;
        });
    QCOMPARE(ok, result);
    QCOMPARE(open, openAfter);
    // Success adds exactly one page of 32 bytes; failure adds nothing.
    QCOMPARE(image.size(), result ? 96 : 64);
    QCOMPARE(openedAt, QVector<int>(openCalls, 64)); // always at the image's end
    QCOMPARE(m_clock->waits(), QVector<qint64>(waits, 100));
}

// A read opened at the image's end brings its first page with the CRC over the command and
// the page; the open read brings the next page with the CRC over its data only.
void TestAccessPrimitives::memoryPageStep()
{
    // The address in the command is 0x0020, the size of the image before the step, and these three
    // bytes are part of the first page's CRC.
    const QVector<uint8_t> command{0xF0, 0x20, 0x00};
    const QVector<uint8_t> first(32, 0x5A);
    const QVector<uint8_t> second(32, 0xA5);
    // The three 0xFF stand for the command bytes the chip listens to. No such filler comes before
    // the second page, because the open read goes on without a new command.
    m_chip->answers = QVector<uint8_t>(3, 0xFF) + first + crcBytes(command + first) + second + crcBytes(second);
    ByteVector image(32, 0x11);
    bool open = false;
    QVector<int> openedAt;
    const access::ReadOpen openRead = [&](int address, uint16_t *crc) {
        openedAt.append(address);
        return m_logger->select()
               && access::send(*m_logger, ByteVector{0xF0, access::ta1(address), access::ta2(address)}, crc);
    };
    QVERIFY(access::memoryPageStep(*m_logger, image, open, openRead));
    QVERIFY(open);
    QCOMPARE(image.size(), 64);
    QVERIFY(access::memoryPageStep(*m_logger, image, open, openRead));
    QVERIFY(open);
    // One open for two pages proves that the second step continued the first read.
    QCOMPARE(openedAt, QVector<int>{32});
    QCOMPARE(image, ByteVector(32, 0x11) + toByteVector(first) + toByteVector(second));
    QVERIFY(m_clock->waits().isEmpty());

    // A damaged CRC: the step reads the page again with a fresh read, after its wait.
    m_chip->answers = QVector<uint8_t>(32, 0x77) + QVector<uint8_t>{0x00, 0x00} + QVector<uint8_t>(3, 0xFF) + first
                      + crcBytes(command + first);
    // The step starts with the read marked open, so it first takes the queued page of 0x77, whose
    // CRC does not match.
    image = ByteVector(32, 0x11);
    open = true;
    openedAt.clear();
    QVERIFY(access::memoryPageStep(*m_logger, image, open, openRead));
    QCOMPARE(openedAt, QVector<int>{32});
    // None of the 0x77 bytes is left; the page from the fresh read takes their place.
    QCOMPARE(image, ByteVector(32, 0x11) + toByteVector(first));
    QCOMPARE(m_clock->waits(), QVector<qint64>{100});
}

void TestAccessPrimitives::strongPullupWait()
{
    QVERIFY(m_logger->select());
    QVERIFY(m_logger->writeByte(0x66));
    // The wait sends a byte of its own, 0xFF, and the pull-up follows that one and not the 0x66
    // before it. On return the pull-up is off again.
    QVERIFY(access::strongPullupWait(*m_logger, 5));
    QVERIFY(!bus()->strongPullupActive());
    QCOMPARE(m_chip->received, (QVector<uint8_t>{0x66, 0xFF}));
    QCOMPARE(m_chip->pullups, (QVector<QPair<int, qint64>>{{2, 5000}}));
    QCOMPARE(m_clock->waits(), QVector<qint64>{5});
}

void TestAccessPrimitives::loadScratchpad_data()
{
    QTest::addColumn<int>("damaged"); // index of the read-back byte that differs; -1 none
    QTest::addColumn<bool>("result");
    QTest::newRow("read back as written") << -1 << true;
    QTest::newRow("TA1 echo differs") << 0 << false;
    QTest::newRow("TA2 echo differs") << 1 << false;
    QTest::newRow("E/S byte is not checked") << 2 << true;
    // Index 19 is the last of the 17 data bytes, after three bytes of header, so the comparison
    // has to reach the end.
    QTest::newRow("a data byte differs") << 3 + 16 << false;
}

// Write scratchpad of 17 bytes at 0x227, then the read-back: 0x27 0x02, E/S, the bytes.
void TestAccessPrimitives::loadScratchpad()
{
    QFETCH(int, damaged);
    QFETCH(bool, result);
    QVector<uint8_t> data;
    for (int i = 0; i < 17; ++i)
        data.append(static_cast<uint8_t>(0xA0 + i));
    QVector<uint8_t> readBack = QVector<uint8_t>{0x27, 0x02, 0x37} + data;
    if (damaged >= 0)
        readBack[damaged] ^= 0x10;
    QVERIFY(m_logger->select());
    // The count restarts here so that the select above is left out.
    m_chip->selections = 0;
    // The chip only listens while the master writes (0xFF), then answers the read-back.
    m_chip->answers = QVector<uint8_t>(3 + 17 + 1, 0xFF) + readBack;
    uchar es = 0;
    QCOMPARE(access::loadScratchpad(*m_logger, 0x227, toByteVector(data), &es), result);
    QCOMPARE(m_chip->selections, 2); // each command after its own reselect
    // These 21 bytes are the write command, two address bytes, 17 data bytes and the read command
    // 0xAA. The rest of the record is the read-back.
    QCOMPARE(m_chip->received.mid(0, 21), (QVector<uint8_t>{0x0F, 0x27, 0x02} + data + QVector<uint8_t>{0xAA}));
    // The E/S byte is passed on as received: in the row where it is changed, the caller gets 0x27
    // instead of 0x37.
    if (result)
        QCOMPARE(int(es), int(readBack.at(2)));
    // The target address is sent as two bytes, so values above 0xFFFF and negative ones are
    // refused.
    QVERIFY(!access::loadScratchpad(*m_logger, 0x10000, toByteVector(data), &es));
    QVERIFY(!access::loadScratchpad(*m_logger, -1, toByteVector(data), &es));
}

void TestAccessPrimitives::wipeScratchpad()
{
    QVERIFY(m_logger->select());
    m_chip->selections = 0;
    // One selection and 35 bytes are the whole exchange: the counting pattern is written to
    // address 0 and not read back.
    QVERIFY(access::wipeScratchpad(*m_logger));
    QCOMPARE(m_chip->selections, 1);
    QVector<uint8_t> expected{0x0F, 0x00, 0x00};
    for (int i = 0; i < 32; ++i)
        expected.append(static_cast<uint8_t>(i));
    QCOMPARE(m_chip->received, expected);
}

void TestAccessPrimitives::checkMemory_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("readAt");
    QTest::addColumn<int>("readCount");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("differsAt"); // address whose stored byte differs; -1 none
    QTest::addColumn<int>("outcome");
    QTest::newRow("held, inside a page") << 0x227 << 17 << 0x220 << 32 << true << -1 << int(Outcome::Done);
    // The write covers 0x23C to 0x243 and crosses 0x240, so both pages from 0x220 on are read, 64
    // bytes.
    QTest::newRow("held, across two pages") << 0x23C << 8 << 0x220 << 64 << true << -1 << int(Outcome::Done);
    // 0x237 is the last written address, 0x227 + 16. A stored difference asks for another write.
    QTest::newRow("one byte differs") << 0x227 << 17 << 0x220 << 32 << true << 0x237 << int(Outcome::Again);
    QTest::newRow("a byte beside the write differs") << 0x227 << 17 << 0x220 << 32 << true << 0x226 << int(Outcome::Done);
    // An unreadable memory says nothing about the write, so the answer is to give up and not to
    // write again.
    QTest::newRow("unreadable") << 0x200 << 7 << 0x200 << 32 << false << -1 << int(Outcome::GiveUp);
}

void TestAccessPrimitives::checkMemory()
{
    QFETCH(int, address);
    QFETCH(int, size);
    QFETCH(int, readAt);
    QFETCH(int, readCount);
    QFETCH(bool, readable);
    QFETCH(int, differsAt);
    QFETCH(int, outcome);
    ByteVector memory(0x300, 0x00);
    ByteVector data;
    for (int i = 0; i < size; ++i) {
        data.append(static_cast<uchar>(0x40 + i));
        memory[address + i] = data.last();
    }
    if (differsAt >= 0)
        memory[differsAt] ^= 0x01;
    QVector<QPair<int, int>> reads;
    // The bytes are filled in even when the read reports failure, so a check that ignored the
    // result would wrongly find them good.
    const access::MemoryRead read = [&](int a, int n, ByteVector *out) {
        reads.append(qMakePair(a, n));
        *out = memory.mid(a, n);
        return readable;
    };
    QCOMPARE(int(access::checkMemory(address, data, read)), outcome);
    QCOMPARE(reads, (QVector<QPair<int, int>>{{readAt, readCount}}));

    // A judge of the family's own sees the bytes at the written addresses.
    int judged = 0;
    // This judge accepts whatever is stored. In the row with a differing byte the outcome is
    // therefore Done, which shows that it replaces the plain comparison.
    const access::MemoryJudge judge = [&](int a, const ByteVector &written, const ByteVector &stored) {
        ++judged;
        return a == address && written == data && stored == memory.mid(address, size);
    };
    QCOMPARE(int(access::checkMemory(address, data, read, judge)),
             readable ? int(Outcome::Done) : int(Outcome::GiveUp));
    QCOMPARE(judged, readable ? 1 : 0);
    // An empty write counts as held, even in the unreadable row.
    QCOMPARE(int(access::checkMemory(address, ByteVector(), read)), int(Outcome::Done));
    QCOMPARE(reads.size(), 2); // nothing written, nothing read
}

void TestAccessPrimitives::writeConfirmed_data()
{
    QTest::addColumn<QString>("writes");   // each write attempt: "d" sent, "a" failed
    QTest::addColumn<QString>("confirms"); // each check after a sent write; empty: no check
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("waits");
    QTest::newRow("unconfirmed, first write") << "d" << "" << true << 1 << 0;
    QTest::newRow("unconfirmed, third write") << "aad" << "" << true << 3 << 2;
    QTest::newRow("confirmed at once") << "d" << "d" << true << 1 << 0;
    QTest::newRow("copy did not take, written again") << "dd" << "ad" << true << 2 << 1;
    QTest::newRow("transfer failed, then confirmed") << "ad" << "d" << true << 2 << 1;
    // The second write and check in the script would succeed, but giving up on the first check
    // keeps them from being used.
    QTest::newRow("memory unreadable: no second write") << "dd" << "gd" << false << 1 << 0;
    QTest::newRow("never took") << "dddddddd" << "aaaaaaaa" << false << 8 << 8;
}

void TestAccessPrimitives::writeConfirmed()
{
    QFETCH(QString, writes);
    QFETCH(QString, confirms);
    QFETCH(bool, result);
    QFETCH(int, attempts);
    QFETCH(int, waits);
    int written = 0;
    int confirmed = 0;
    const auto write = [&] { return charAt(writes, written++) == 'd'; };
    // A missing entry counts as a write that did not take, so a check too many cannot pass by
    // accident.
    const auto confirm = [&] { return outcomes(confirms).value(confirmed++, Outcome::Again); };
    const bool ok = confirms.isEmpty() ? access::writeConfirmed(write)
                                       : access::writeConfirmed(write, confirm);
    QCOMPARE(ok, result);
    QCOMPARE(written, attempts);
    // A check follows only a write that was sent: "ad" makes two attempts but one check.
    QCOMPARE(confirmed, confirms.isEmpty() ? 0 : writes.left(attempts).count('d'));
    QCOMPARE(m_clock->waits(), QVector<qint64>(waits, 100));
}

// The ROM code of the example in Maxim's application note on the 1-Wire CRC: family 02,
// serial 00 00 00 01 B8 1C, CRC A2.
void TestAccessPrimitives::romText()
{
    const QVector<short> rom{0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00, 0xA2};
    // The last entry has to be the CRC of the seven before it, so this first confirms that the
    // example itself is sound.
    QVERIFY(TabletDevice::romIsValid(rom));
    QCOMPARE(access::romText(rom, access::RomOrder::FamilyFirst), QStringLiteral("021CB801000000A2"));
    // CrcFirst reverses the order of the bytes, not the two digits within a byte.
    QCOMPARE(access::romText(rom, access::RomOrder::CrcFirst), QStringLiteral("A200000001B81C02"));
    // Only the low byte of an entry counts.
    QCOMPARE(access::romText(QVector<short>{short(0x1AB), 0x0F}, access::RomOrder::FamilyFirst),
             QStringLiteral("AB0F"));
    QVERIFY(access::romText(QVector<short>(), access::RomOrder::CrcFirst).isEmpty());
}

// The tests need no GUI application. The moc output is included below because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestAccessPrimitives)
#include "tst_accessprimitives.moc"
