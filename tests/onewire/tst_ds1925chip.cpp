/*
 * Runs an emulated temperature logger chip against expected answers, register contents and trace
 * lines, mostly at its function layer and once through the emulated bus. Master plays the host: it
 * sends a frame, takes the two CRC bytes, holds the strong pull-up by moving the virtual clock,
 * then reads what the chip answers. The tests build their own chips, often seed memory directly
 * with poke, and drive them through Master. The clock is shared by the fixture and every chip, so
 * each hold also moves the chip's own time. A mission needs a fixed order: clear the log, write
 * the registers, start.
 */
#include "foundation/core/clock.h"
#include "foundation/core/crc.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/chipregistry.h"
#include "onewire/emulator/ds1925/ds1925chip.h"
#include "tests/support/chiptest.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"

#include <QtTest>

using namespace onewire::emu;
using namespace chiptest;

namespace {

constexpr qint64 kStart = 1710064800000LL; // 2024-03-10 10:00:00 UTC, 11:00 in Berlin

// Takes the value first and the count second, the reverse of the QByteArray constructor it calls.
QByteArray repeated(int value, int n)
{
    return QByteArray(n, static_cast<char>(value));
}

// The master side of the function layer, driven without a bus.
class Master
{
public:
    Master(Ds1925Chip &chip, vl::VirtualClock &clock)
        : m_chip(chip)
        , m_clock(clock)
    {
    }

    uint8_t byte(uint8_t b)
    {
        const uint8_t line = b & m_chip.functionTx();
        m_chip.functionRx(line);
        return line;
    }
    QByteArray send(const QByteArray &master)
    {
        QByteArray line;
        for (char c : master)
            line.append(static_cast<char>(byte(static_cast<uint8_t>(c))));
        return line;
    }
    // The strong pull-up slot, then the hold (none when ms < 0).
    void powerSlot(qint64 ms)
    {
        byte(0xFF);
        // A negative hold sends the slot byte but reports no pull-up and lets no time pass. A hold
        // of 0 is a different case: the chip is told of a pull-up of zero length.
        if (ms < 0)
            return;
        // Time moves first, so the chip is told about the hold at the moment it ends, and work
        // done by the command is dated there. The chip takes microseconds: 15 ms is passed as
        // 15000.
        m_clock.advanceMs(ms);
        m_chip.functionStrongPullup(ms * 1000);
    }
    // One transaction without a power slot, enough for the scratchpad commands 0x0F and 0xAA. The
    // result has one line byte per byte sent, so an answer sits at the same index as the 0xFF that
    // read it.
    QByteArray exchange(const QByteArray &master)
    {
        m_chip.functionBegin();
        const QByteArray line = send(master);
        m_chip.functionReset();
        return line;
    }
    // 66 LEN body: the two CRC bytes the chip sends, then after the pull-up slot and the hold
    // `reads` bytes.
    QByteArray frame(const QByteArray &body, qint64 holdMs, int reads, QByteArray *crc = nullptr)
    {
        m_chip.functionBegin();
        // LEN counts only the body, not 0x66, itself or the CRC. A start with its password is 1 +
        // 8 = 9 bytes.
        send(bytes({0x66, body.size()}) + body);
        // The CRC is read but not judged here; a caller that cares passes a pointer and compares
        // it.
        const QByteArray c = send(ones(2));
        if (crc)
            *crc = c;
        powerSlot(holdMs);
        const QByteArray line = send(ones(reads));
        m_chip.functionReset();
        return line;
    }
    // Returns the second byte after the hold. Commands with a result code repeat it in each read
    // slot, as results() checks, so skipping the first byte loses nothing. A chip that did not act
    // leaves 0xFF here.
    uint8_t result(const QByteArray &body, qint64 holdMs)
    {
        return at(frame(body, holdMs, 2), 1);
    }
    // Pages of a read frame: per page the pull-up slot, the hold, a dummy byte, the data and
    // the two CRC bytes.
    QVector<QByteArray> readPages(const QByteArray &params, const QByteArray &password, int pages,
                                  int pageSize, QByteArray *crc = nullptr, qint64 holdMs = 5)
    {
        m_chip.functionBegin();
        // 0x0B is the length of 0x44, two parameter bytes and the eight password bytes: 1 + 2 + 8
        // = 11.
        send(bytes({0x66, 0x0B, 0x44}) + params + password);
        const QByteArray c = send(ones(2));
        if (crc)
            *crc = c;
        QVector<QByteArray> out;
        for (int p = 0; p < pages; ++p) {
            // Each page needs its own pull-up slot; the chip carries on to the next page without a
            // new command. For 32-byte pages the read below takes 1 + 32 + 2 = 35 bytes.
            powerSlot(holdMs);
            out.append(send(ones(1 + pageSize + 2)));
        }
        m_chip.functionReset();
        return out;
    }
    // Reads whole 32-byte pages in byte address mode with the blank password and strips the dummy
    // and the CRC. The address goes out low byte first, so 0x1000 becomes 00 10. It must be the
    // start of a page, and it must leave the top bits clear, since pageReads_data uses those to
    // select the page modes. Each page costs 5 ms of clock time.
    QByteArray readMemory(int address, int pages = 1)
    {
        QByteArray data;
        for (const QByteArray &page : readPages(bytes({address & 0xFF, address >> 8}), ones(8), pages, 32))
            data += page.mid(1, 32);
        return data;
    }
    // Scratchpad write, read-back, copy with the E/S read back: answers the copy's result.
    uint8_t write(int address, const QByteArray &data, const QByteArray &password = ones(8))
    {
        exchange(bytes({0x0F, address & 0xFF, address >> 8}) + data);
        // The chip's answer follows the echoed command byte: index 1 and 2 are the address, index
        // 3 is E/S. Copy must repeat that byte as its authorization. Four bytes written at 0x080
        // end at offset 3, giving E/S 0x03.
        const QByteArray back = exchange(bytes({0xAA}) + ones(3));
        return result(bytes({0x99, address & 0xFF, address >> 8, at(back, 3)}) + password, 600);
    }
    // This and the next three move the shared clock by their hold, which tests comparing times
    // have to count in. The clears are held for exactly the shortest time that pullupTooShort()
    // accepts, 1500 and 15 ms; start and stop get 515 ms although 30 is enough there.
    uint8_t clearMission() { return result(bytes({0x96, 0x01}) + ones(8), 1500); }
    uint8_t clearUser() { return result(bytes({0x96, 0x00}) + ones(8), 15); }
    uint8_t start() { return result(bytes({0xDD}) + ones(8), 515); }
    uint8_t stop() { return result(bytes({0xBB}) + ones(8), 515); }

private:
    // Both are references, so the chip and the clock must outlive the Master.
    Ds1925Chip &m_chip;
    vl::VirtualClock &m_clock;
};

// Assembles four bytes, low byte first: 00 10 00 60 gives 0x60001000. The top byte is made
// unsigned before the shift, because 0x80 or more shifted by 24 does not fit a signed int.
quint32 u32(const QByteArray &a, int i)
{
    return at(a, i) | (at(a, i + 1) << 8) | (at(a, i + 2) << 16) | (quint32(at(a, i + 3)) << 24);
}

// Clear, registers as our driver writes them (clock stopped), start.
void programMission(Master &m, int rate, bool seconds, int delay, bool sixteenBit, int low = 0, int high = 255)
{
    // The clear comes first because start answers 0x33 unless the memory has been cleared.
    QCOMPARE(m.clearMission(), uint8_t(0xAA));
    // Fills 0x206 to 0x209: the rate, low byte first, then the low and the high alarm threshold. A
    // rate of 180 is sent as B4 00.
    QCOMPARE(m.write(0x206, bytes({rate & 0xFF, rate >> 8, low, high})), uint8_t(0xAA));
    // Fills 0x210 to 0x218. 0x212 holds the seconds switch in bit 1 and leaves the oscillator bit
    // 0 clear, 0x213 picks 8-bit or 16-bit logging, and 0x216 to 0x218 are the start delay in
    // minutes, low byte first. The 00 sent to 0x215 has to leave the cleared state standing, or
    // the start below would answer 0x33.
    QCOMPARE(m.write(0x210, bytes({0x03, 0x00, seconds ? 0x02 : 0x00, sixteenBit ? 0xC5 : 0xC1, 0x00, 0x00,
                                   delay & 0xFF, (delay >> 8) & 0xFF, delay >> 16})),
             uint8_t(0xAA));
    QCOMPARE(m.start(), uint8_t(0xAA));
}

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data: that one fills a table
// and the test runs once per row. init and cleanup run around each of those runs.
class TestDs1925Chip : public QObject
{
    Q_OBJECT

private:
    TestClock m_clock{kStart};

private slots:
    // clockRegister and the temperature profiles count from kStart, so a test relies on the clock
    // standing there again after earlier tests have moved it.
    void init() { m_clock.install(); }
    void cleanup() { m_clock.uninstall(); }

    // The expected bytes are written out rather than computed with expectedCrc, so they check the
    // CRC independently of that helper. throughTheBus expects the same bytes for the battery and
    // mission clear frames.
    void frameCrcVectors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("crc");
        QTest::newRow("start, blank password") << bytes({0xDD}) + ones(8) << bytes({0x4B, 0x88});
        QTest::newRow("battery") << bytes({0x33}) << bytes({0x5E, 0x65});
        QTest::newRow("mission clear, blank password") << bytes({0x96, 0x01}) + ones(8) << bytes({0xFC, 0xD9});
    }
    void frameCrcVectors()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, crc);
        Ds1925Chip chip(Ds1925Chip::makeRom());
        Master m(chip, m_clock);
        QByteArray sent;
        // 1500 ms is enough for the slowest of these commands. The one answer byte is ignored,
        // since the CRC has already gone out before the hold.
        m.frame(body, 1500, 1, &sent);
        QCOMPARE(sent, crc);
    }

    // The setup text is a set of words that results() looks for one by one, so a row can combine
    // them. The answers seen here are 0xAA for success, 0x11 for a wrong password, 0x22 for a
    // command not allowed in a mission, 0x33 for a start without a clear or a copy without a
    // matching scratchpad, and 0x77 for a malformed or unacceptable request.
    void results_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("result");
        const QByteArray blank = ones(8);
        const QByteArray secret = bytes({1, 2, 3, 4, 5, 6, 7, 8});
        QTest::newRow("start, memory not cleared") << "" << bytes({0xDD}) + blank << 515 << 0x33;
        QTest::newRow("start, cleared") << "cleared" << bytes({0xDD}) + blank << 515 << 0xAA;
        QTest::newRow("start, rate 0") << "cleared rate0" << bytes({0xDD}) + blank << 515 << 0x77;
        QTest::newRow("start in a mission") << "mission" << bytes({0xDD}) + blank << 515 << 0x22;
        QTest::newRow("stop in a mission") << "mission" << bytes({0xBB}) + blank << 515 << 0xAA;
        QTest::newRow("stop without a mission") << "" << bytes({0xBB}) + blank << 515 << 0xAA;
        QTest::newRow("mission clear") << "" << bytes({0x96, 0x01}) + blank << 1500 << 0xAA;
        QTest::newRow("mission clear in a mission") << "mission" << bytes({0x96, 0x01}) + blank << 1500 << 0x22;
        QTest::newRow("user clear in a mission") << "mission" << bytes({0x96, 0x00}) + blank << 15 << 0xAA;
        QTest::newRow("clear type 02") << "" << bytes({0x96, 0x02}) + blank << 1500 << 0x77;
        // The frame's LEN follows the real body size, so seven password bytes give a consistent
        // frame of 1 + 7 = 8 bytes. It is refused for being the wrong length for this command, not
        // for a CRC or count mismatch.
        QTest::newRow("start, LEN 08") << "cleared" << bytes({0xDD}) + ones(7) << 515 << 0x77;
        QTest::newRow("clear, LEN 0B") << "" << bytes({0x96, 0x01}) + ones(9) << 1500 << 0x77;
        QTest::newRow("unknown sub-command") << "" << bytes({0x12}) + blank << 515 << 0x77;
        QTest::newRow("LEN 0") << "" << QByteArray() << 515 << 0x77;
        QTest::newRow("start, wrong password") << "cleared protected" << bytes({0xDD}) + blank << 515 << 0x11;
        QTest::newRow("start, right password") << "cleared protected" << bytes({0xDD}) + secret << 515 << 0xAA;
        QTest::newRow("start, read password") << "cleared protected" << bytes({0xDD}) + ones(4) + bytes({0, 0, 0, 0}) << 515 << 0x11;
        QTest::newRow("clear, wrong password") << "protected" << bytes({0x96, 0x01}) + blank << 1500 << 0x11;
        QTest::newRow("stop, wrong password") << "mission protected" << bytes({0xBB}) + blank << 515 << 0x11;
        QTest::newRow("copy, wrong password") << "protected" << bytes({0x99, 0x00, 0x00, 0x00}) + blank << 600 << 0x11;
        // No scratchpad write comes before this copy, so its address 0x0080 and E/S 0x1F name a
        // write that never happened.
        QTest::newRow("copy, authorization") << "" << bytes({0x99, 0x80, 0x00, 0x1F}) + blank << 600 << 0x33;
        QTest::newRow("battery in a mission") << "mission" << bytes({0x33}) << 15 << 0x22;
        QTest::newRow("conversion in a mission") << "mission" << bytes({0x4B}) << 500 << 0x22;
        QTest::newRow("success pattern shifted") << "cleared shifted" << bytes({0xDD}) + blank << 515 << 0x55;
    }
    void results()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, body);
        QFETCH(int, holdMs);
        QFETCH(int, result);
        Ds1925Chip::Options options;
        // Replaces the success byte for the whole chip, which is why the preparation below
        // compares with options.successCode and not with 0xAA.
        if (setup.contains(QLatin1String("shifted")))
            options.successCode = 0x55;
        Ds1925Chip chip(Ds1925Chip::makeRom(), options);
        Master m(chip, m_clock);
        // The preparation order matters. Clearing would be refused with 0x22 once the mission flag
        // is set, and the blank password used by clearMission and write would fail once protection
        // is on.
        if (setup.contains(QLatin1String("cleared"))) {
            QCOMPARE(m.clearMission(), options.successCode);
            QCOMPARE(m.write(0x206, bytes({setup.contains(QLatin1String("rate0")) ? 0 : 10, 0})), options.successCode);
        }
        // Sets only the mission flag, bit 1 of 0x215. The chip refuses commands as in a mission
        // although no start was run.
        if (setup.contains(QLatin1String("mission")))
            chip.poke(0x215, 0x02);
        if (setup.contains(QLatin1String("protected"))) {
            // 0xAA at 0x227 turns password checking on. The read password at 0x228 becomes eight
            // zeros and the full password at 0x230 becomes 1 to 8, the bytes of `secret` in the
            // rows.
            chip.poke(0x227, 0xAA);
            for (int i = 0; i < 8; ++i) {
                chip.poke(0x228 + i, 0x00);
                chip.poke(0x230 + i, uint8_t(i + 1));
            }
        }
        // Four reads show that the result code is repeated, not sent once and followed by 0xFF.
        const QByteArray line = m.frame(body, holdMs, 4);
        QCOMPARE(line, repeated(result, 4));
        if (result == 0x77)
            QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(bad frame)")));
        if (result == 0x22 || result == 0x33)
            QVERIFY(traceHas(chip, QStringLiteral("refused (") + QString::number(result, 16)));
    }

    // busyMs is the shortest hold at which the command must work. reads is the length of the
    // answer: 2 result bytes, 5 for a dummy, two data bytes and their CRC, or 35 for a dummy, a
    // 32-byte page and its CRC.
    void pullupTooShort_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("busyMs");
        QTest::addColumn<int>("reads");
        QTest::newRow("copy") << bytes({0x99, 0x80, 0x00, 0x03}) + ones(8) << 30 << 2;
        QTest::newRow("mission clear") << bytes({0x96, 0x01}) + ones(8) << 1500 << 2;
        QTest::newRow("user clear") << bytes({0x96, 0x00}) + ones(8) << 15 << 2;
        QTest::newRow("start") << bytes({0xDD}) + ones(8) << 30 << 2;
        QTest::newRow("stop") << bytes({0xBB}) + ones(8) << 30 << 2;
        QTest::newRow("battery") << bytes({0x33}) << 15 << 5;
        QTest::newRow("forced conversion") << bytes({0x4B}) << 500 << 5;
        QTest::newRow("read") << bytes({0x44, 0x80, 0x00}) + ones(8) << 5 << 35;
    }
    void pullupTooShort()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, busyMs);
        QFETCH(int, reads);
        // Tries no pull-up at all, a zero-length one, one that is 1 ms short, and one that is just
        // long enough. For the mission clear that means 1499 ms must do nothing and 1500 ms must
        // work.
        for (int hold : {-1, 0, busyMs - 1, busyMs}) {
            Ds1925Chip chip(Ds1925Chip::makeRom());
            Master m(chip, m_clock);
            QCOMPARE(m.write(0x080, bytes({0x11, 0x22, 0x33, 0x44})), uint8_t(0xAA));
            // A used log byte, the cleared flag and a rate of 1 let every row succeed when held
            // long enough, so a failure in the short cases can come only from the hold.
            chip.poke(0x1000, 0x12);
            chip.poke(0x215, 0x08); // memory cleared
            chip.poke(0x206, 1);
            // Leaves four bytes waiting for address 0x080, which ends at offset 3 and so matches
            // the 80 00 03 in the copy row. Without this the copy would be refused whatever the
            // hold.
            m.exchange(bytes({0x0F, 0x80, 0x00, 0x01, 0x02, 0x03, 0x04}));
            // The trace is emptied so that a message from the preparation cannot satisfy the check
            // below.
            chip.clearTrace();
            // Covers user memory, registers and backup up to 0x29F, then the first 64 log bytes.
            const QByteArray before = chip.memory(0, 0x2A0) + chip.memory(0x1000, 64);
            const uint32_t counter = u24(chip, 0x223);

            const QByteArray line = m.frame(body, hold, reads);
            const QByteArray after = chip.memory(0, 0x2A0) + chip.memory(0x1000, 64);
            if (hold < busyMs) {
                QCOMPARE(line, ones(reads));
                // The comparison skips 0x200 to 0x203. That is the running clock, which the hold
                // itself may move on; everything else must be untouched.
                QCOMPARE(after.left(0x200), before.left(0x200));
                QCOMPARE(after.mid(0x204), before.mid(0x204));
                QCOMPARE(u24(chip, 0x223), counter);
                QVERIFY(!chip.missionRunning());
                QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(power hold)")));
            } else {
                // The data answers are only checked for being there; their contents are covered by
                // pageReads, battery and forcedConversion.
                QVERIFY(line != ones(reads));
                if (reads == 2)
                    QCOMPARE(line, bytes({0xAA, 0xAA}));
            }
        }
    }

    // The parameters take three forms. With the top bits clear they are a byte address; 0x8000
    // marks a 32-byte page and 0xC000 a 64-byte page. In both page modes the remaining number
    // counts units of 32 bytes: 80 80 is unit 0x080, and 0x080 * 32 = 0x1000. CE CF is unit 0xFCE,
    // and 0xFCE * 32 = 0x1F9C0, beyond what a 16-bit byte address can reach.
    void pageReads_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("pageSize");
        QTest::newRow("byte mode, comment page") << bytes({0x80, 0x00}) << 0x080 << 32;
        QTest::newRow("byte mode, register pages") << bytes({0x00, 0x02}) << 0x200 << 32;
        QTest::newRow("byte mode, into the backup") << bytes({0x40, 0x02}) << 0x240 << 32;
        QTest::newRow("32-byte page mode below 576") << bytes({0x03, 0x80}) << 0x060 << 32;
        QTest::newRow("32-byte page mode, log") << bytes({0x80, 0x80}) << 0x1000 << 32;
        QTest::newRow("64-byte page mode, log") << bytes({0x80, 0xC0}) << 0x1000 << 64;
        QTest::newRow("64-byte page mode above 64K") << bytes({0xCE, 0xCF}) << 0x1F9C0 << 64;
        QTest::newRow("32-byte page mode, last log page") << bytes({0xCF, 0x8F}) << 0x1F9E0 << 32;
    }
    void pageReads()
    {
        QFETCH(QByteArray, params);
        QFETCH(int, address);
        QFETCH(int, pageSize);
        Ds1925Chip chip(Ds1925Chip::makeRom());
        // The multipliers make neighbouring pages differ, so a page sent from the wrong address
        // shows up. The registers from 0x200 up keep their own values.
        for (int i = 0; i < 0x200; ++i)
            chip.poke(i, static_cast<uint8_t>(i * 7 + 3));
        for (int i = 0x1000; i < Ds1925Chip::kMemorySize; ++i)
            chip.poke(i, static_cast<uint8_t>(i * 13 + 1));
        Master m(chip, m_clock);
        QByteArray frameCrc;
        const QVector<QByteArray> pages = m.readPages(params, ones(8), 2, pageSize, &frameCrc);
        // The frame CRC covers 0x66, LEN and the whole body including the password, unlike the
        // page CRC below, which covers the data only.
        QCOMPARE(frameCrc, expectedCrc(bytes({0x66, 0x0B, 0x44}) + params + ones(8)));
        // For the last log page this range runs past the end of memory, so memory() has to fill up
        // with the same 0xFF that the chip sends.
        const QByteArray expected = chip.memory(address, 2 * pageSize);
        for (int p = 0; p < 2; ++p) {
            const QByteArray data = pages[p].mid(1, pageSize);
            QCOMPARE(at(pages[p], 0), uint8_t(0xFF)); // dummy
            QCOMPARE(data, expected.mid(p * pageSize, pageSize));
            QCOMPARE(pages[p].mid(1 + pageSize), expectedCrc(data)); // data only
        }
        // The second page starts at 0x220. After the dummy byte, offset 8 is 0x228, where the two
        // passwords take 16 bytes, and offset 6 is 0x226.
        if (address == 0x200) {
            QCOMPARE(pages[1].mid(1 + 8, 16), QByteArray(16, '\0')); // passwords read 00
            QCOMPARE(at(pages[1], 1 + 6), uint8_t(0xA0));            // configuration code
            QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(hidden registers)")));
        }
        if (address == 0x240)
            QCOMPARE(pages[0].mid(1, 32), ones(32));
        if (address + pageSize == Ds1925Chip::kMemorySize)
            QCOMPARE(pages[1].mid(1, pageSize), ones(pageSize)); // past the log
    }

    // A refusal looks different depending on its cause. A wrong password gives pages of 0xFF whose
    // CRC does not fit, while a start that is not on a page boundary, such as 0x0081 or the odd
    // unit 0x81 in 64-byte mode, gives 0x77 throughout.
    void readRefused_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("data");
        const QByteArray readPw = bytes({9, 9, 9, 9, 9, 9, 9, 9});
        const QByteArray fullPw = bytes({1, 2, 3, 4, 5, 6, 7, 8});
        QTest::newRow("read password") << bytes({0x80, 0x00}) << readPw << true;
        QTest::newRow("full password") << bytes({0x80, 0x00}) << fullPw << true;
        QTest::newRow("wrong password") << bytes({0x80, 0x00}) << ones(8) << false;
        QTest::newRow("inside a page") << bytes({0x81, 0x00}) << readPw << false;
        QTest::newRow("odd 64-byte page") << bytes({0x81, 0xC0}) << readPw << false;
    }
    void readRefused()
    {
        QFETCH(QByteArray, params);
        QFETCH(QByteArray, password);
        QFETCH(bool, data);
        Ds1925Chip chip(Ds1925Chip::makeRom());
        // The read password is eight nines and the full password 1 to 8; either one must open the
        // memory for reading.
        chip.poke(0x227, 0xAA);
        for (int i = 0; i < 8; ++i) {
            chip.poke(0x228 + i, 9);
            chip.poke(0x230 + i, uint8_t(i + 1));
            chip.poke(0x80 + i, uint8_t(0x40 + i));
        }
        Master m(chip, m_clock);
        QByteArray frameCrc;
        const QVector<QByteArray> pages = m.readPages(params, password, 2, 32, &frameCrc);
        // The frame CRC is correct in the refused cases too, because the chip sends it before it
        // acts on the command.
        QCOMPARE(frameCrc, expectedCrc(bytes({0x66, 0x0B, 0x44}) + params + password));
        if (data) {
            QCOMPARE(pages[0].mid(1, 32), chip.memory(0x80, 32));
            // Index 33 is where the page CRC starts, after one dummy and 32 data bytes.
            QCOMPARE(pages[1].mid(33), expectedCrc(pages[1].mid(1, 32)));
        } else if (params == bytes({0x80, 0x00})) {
            QCOMPARE(pages[0], ones(35)); // page CRC fails
            QCOMPARE(pages[1], ones(35));
            QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(wrong read password)")));
        } else {
            QCOMPARE(pages[0], repeated(0x77, 35));
            QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(read forms)")));
        }
    }

    void missionClear()
    {
        Ds1925Chip chip(Ds1925Chip::makeRom());
        Master m(chip, m_clock);
        QCOMPARE(m.write(0x080, bytes({0x48, 0x69, 0x00})), uint8_t(0xAA));
        QCOMPARE(m.write(0x206, bytes({0x05, 0x00, 0x3C, 0x96})), uint8_t(0xAA));
        // Starts from 0x212 with the oscillator on, 0xFD as the mission control byte and a delay
        // of 7 minutes, so that what the clear resets can be told from what it keeps.
        QCOMPARE(m.write(0x212, bytes({0x01, 0xFD, 0x00, 0x00, 0x07, 0x00, 0x00})), uint8_t(0xAA));
        // The first, a middle and the last log byte, then both ends of the 64-byte backup: a clear
        // that stops short leaves 0x12 behind in one of them.
        for (int a : {0x1000, 0x5000, 0x1F9FF, 0x260, 0x29F})
            chip.poke(a, 0x12);
        // Marks the start stamp at 0x219 through the mission's sample counter at 0x220 to 0x222.
        // It stops before 0x223, the counter that also counts samples outside a mission.
        for (int a = 0x219; a < 0x223; ++a)
            chip.poke(a, 0x34);
        chip.poke(0x214, 0x83);
        const QByteArray user = chip.memory(0, 0x200);

        QCOMPARE(m.clearMission(), uint8_t(0xAA));
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(mission clear)")));
        QCOMPARE(chip.memory(0, 0x200), user);
        QCOMPARE(chip.memory(0x1000, Ds1925Chip::kLogBytes), ones(Ds1925Chip::kLogBytes));
        QCOMPARE(chip.memory(0x260, 64), ones(64));
        QCOMPARE(chip.memory(0x219, 4), ones(4));
        QCOMPARE(chip.memory(0x220, 3), QByteArray(3, '\0'));
        QCOMPARE(chip.peek(0x214) & 0x83, 0);
        QCOMPARE(chip.peek(0x213), uint8_t(0xC0));
        QCOMPARE(chip.peek(0x212), uint8_t(0x00)); // EOSC off
        // Of the masked bits, 0x08 says that the memory is cleared and 0x02 that a mission runs.
        // start() depends on the first.
        QCOMPARE(chip.peek(0x215) & 0x0A, 0x08);  // MEMCLR, no MIP
        QCOMPARE(chip.memory(0x206, 4), bytes({0x05, 0x00, 0x3C, 0x96})); // rate and thresholds kept
        QCOMPARE(chip.memory(0x216, 3), bytes({0x07, 0x00, 0x00}));       // delay kept
        // The clock stopped with EOSC.
        const quint32 t = chip.rtcSeconds();
        // With the oscillator off, five seconds of host time must not move the chip's clock.
        m_clock.advanceMs(5000);
        QCOMPARE(chip.rtcSeconds(), t);
    }

    void userClearAndFlash()
    {
        Ds1925Chip chip(Ds1925Chip::makeRom());
        Master m(chip, m_clock);
        QCOMPARE(chip.memory(0x060, 32), ones(32));
        QCOMPARE(m.write(0x080, bytes({0x0F, 0x3C, 0xFF})), uint8_t(0xAA));
        // Programming can only turn 1 bits into 0: 0x0F & 0xF0 is 0x00, 0x3C & 0xFF stays 0x3C,
        // and 0xFF & 0x81 is 0x81. The fourth byte was not written and stays 0xFF.
        QCOMPARE(m.write(0x080, bytes({0xF0, 0xFF, 0x81})), uint8_t(0xAA));
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(flash programs by AND)")));
        QCOMPARE(chip.memory(0x080, 4), bytes({0x00, 0x3C, 0x81, 0xFF})); // AND: bits only go to 0
        QCOMPARE(m.readMemory(0x080).left(4), bytes({0x00, 0x3C, 0x81, 0xFF}));

        // Register pages are overwritten, not ANDed.
        QCOMPARE(m.write(0x208, bytes({0x3C})), uint8_t(0xAA));
        // ANDed with the 0x3C before it, this would leave 0x0C; the expected 0x0F shows a plain
        // overwrite.
        QCOMPARE(m.write(0x208, bytes({0x0F})), uint8_t(0xAA));
        QCOMPARE(chip.peek(0x208), uint8_t(0x0F));

        // 0x204 to 0x23F, leaving out the clock, which may advance during the clear.
        const QByteArray registers = chip.memory(0x204, 0x3C);
        QCOMPARE(m.clearUser(), uint8_t(0xAA));
        QCOMPARE(chip.memory(0, 0x200), ones(0x200));
        QCOMPARE(chip.memory(0x204, 0x3C), registers);
        // The byte was 0x00 before the clear. It can take 0x5A only because the clear set its bits
        // back to 1.
        QCOMPARE(m.write(0x080, bytes({0x5A})), uint8_t(0xAA));
        QCOMPARE(chip.peek(0x080), uint8_t(0x5A));
    }

    // Seventeen bytes from 0x227 end at 0x237, offset 0x17 in their page, while 32 bytes from
    // 0x220 reach offset 0x1F, the page end. Only the second passes when the chip insists on
    // copies up to the page end. In a mission the registers are locked but user memory is not.
    void copyRules_data()
    {
        QTest::addColumn<bool>("fullPage");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("mission");
        QTest::addColumn<int>("result");
        QTest::newRow("partial copy accepted") << false << 0x227 << 17 << false << 0xAA;
        QTest::newRow("partial copy, full-page switch") << true << 0x227 << 17 << false << 0x33;
        QTest::newRow("to the page end, full-page switch") << true << 0x220 << 32 << false << 0xAA;
        QTest::newRow("registers in a mission") << false << 0x208 << 2 << true << 0x22;
        QTest::newRow("user memory in a mission") << false << 0x0A0 << 2 << true << 0xAA;
        QTest::newRow("backup page") << false << 0x260 << 4 << false << 0x77;
    }
    void copyRules()
    {
        QFETCH(bool, fullPage);
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(bool, mission);
        QFETCH(int, result);
        Ds1925Chip::Options options;
        options.fullPageCopy = fullPage;
        Ds1925Chip chip(Ds1925Chip::makeRom(), options);
        Master m(chip, m_clock);
        if (mission)
            chip.poke(0x215, 0x02);
        QByteArray data;
        // Every byte names its own position, so the value at an address tells which byte landed
        // there: with a start at 0x220, address 0x227 must hold 0x17.
        for (int i = 0; i < count; ++i)
            data.append(static_cast<char>(0x10 + i));
        const QByteArray before = chip.memory(address, count);
        QCOMPARE(m.write(address, data), uint8_t(result));
        // A refused copy must change nothing and leave bit 7 of E/S clear; that bit marks a copy
        // that was carried out.
        if (result != 0xAA) {
            QCOMPARE(chip.memory(address, count), before);
            QVERIFY(!(chip.endingOffsetStatus() & 0x80));
        } else {
            QCOMPARE(chip.endingOffsetStatus() & 0x80, 0x80);
        }
        if (result == 0xAA && address == 0x227) {
            QCOMPARE(chip.peek(0x227), uint8_t(0x10));
            QCOMPARE(chip.memory(0x228, 16), QByteArray(16, '\0')); // write-only
        }
        if (result == 0xAA && address == 0x220) {
            QCOMPARE(chip.memory(0x220, 7), before.left(7)); // counters and config read-only
            QCOMPARE(chip.peek(0x227), uint8_t(0x17));
        }
    }

    void clockRegister()
    {
        Ds1925Chip chip(Ds1925Chip::makeRom());
        Master m(chip, m_clock);
        // Local 11:00 in Berlin, counted from local 1970.
        QCOMPARE(chip.rtcSeconds(), quint32(kStart / 1000 + 3600));
        QCOMPARE(m.write(0x200, bytes({0x78, 0x56, 0x34, 0x12})), uint8_t(0xAA));
        // This read holds for 5 ms, which together with the 61500 ms below makes 61.505 s since
        // the clock was set. The next 600 ms copy brings it to 62.105 s.
        QCOMPARE(u32(m.readMemory(0x200), 0), quint32(0x12345678));
        m_clock.advanceMs(61500);
        QCOMPARE(u32(chip.memory(0x200, 4), 0), quint32(0x12345678 + 61));
        // Each copy acts at the end of its 600 ms hold: the clock stops at +62.105 s.
        QCOMPARE(m.write(0x212, bytes({0x00})), uint8_t(0xAA));
        m_clock.advanceMs(10000);
        QCOMPARE(chip.rtcSeconds(), quint32(0x12345678 + 62));
        QCOMPARE(m.write(0x212, bytes({0x01})), uint8_t(0xAA));
        // The clock resumes from where it stopped and does not catch up the ten seconds: 62 + 2 =
        // 64.
        m_clock.advanceMs(2000);
        QCOMPARE(chip.rtcSeconds(), quint32(0x12345678 + 64));
    }

    void startAndStop()
    {
        Ds1925Chip chip(Ds1925Chip::makeRom());
        Master m(chip, m_clock);
        QCOMPARE(m.clearMission(), uint8_t(0xAA));
        // Sets the clock to 0x60001000 while it stands still. Neither the 20 seconds nor the holds
        // inside programMission may move it, so the start stamp has to be exactly this value.
        QCOMPARE(m.write(0x200, bytes({0x00, 0x10, 0x00, 0x60})), uint8_t(0xAA));
        m_clock.advanceMs(20000); // the clock is off after the clear
        programMission(m, 10, false, 0, false);
        QVERIFY(chip.missionRunning());
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(start sets oscillator)")));
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(stamp at start)")));
        // programMission wrote this bit as 0, so the start itself must have set it.
        QCOMPARE(chip.peek(0x212) & 0x01, 0x01);
        // Starting swaps the two flags: the mission bit 0x02 comes on and the cleared bit 0x08
        // goes off. That is why the start after the stop is refused until another clear.
        QCOMPARE(chip.peek(0x215) & 0x0A, 0x02);
        QCOMPARE(u32(chip.memory(0x219, 4), 0), quint32(0x60001000));
        QCOMPARE(m.write(0x208, bytes({0x01})), uint8_t(0x22));
        QCOMPARE(m.stop(), uint8_t(0xAA));
        QVERIFY(!chip.missionRunning());
        QCOMPARE(chip.peek(0x215) & 0x02, 0);
        QCOMPARE(m.write(0x208, bytes({0x01})), uint8_t(0xAA));
        QCOMPARE(m.start(), uint8_t(0x33)); // memory no longer cleared
    }

    void startWithoutOscillatorHangs()
    {
        Ds1925Chip::Options options;
        options.startSetsOscillator = false;
        Ds1925Chip chip(Ds1925Chip::makeRom(), options);
        Master m(chip, m_clock);
        programMission(m, 1, false, 1, false);
        QVERIFY(chip.missionRunning());
        QCOMPARE(chip.peek(0x212) & 0x01, 0x00);
        QVERIFY(!chip.hung());
        // The hang shows up only when the one-minute delay has run out and the first sample is
        // due. Until then the chip counts as running. Afterwards reads and result codes are all
        // 0xFF.
        m_clock.advanceMs(kMinuteMs);
        QVERIFY(chip.hung());
        QCOMPARE(chip.missionSamples(), qint64(0));
        QCOMPARE(m.readMemory(0x200), ones(32));
        QCOMPARE(m.stop(), uint8_t(0xFF));
    }

    void missionEngine_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("seconds");
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("sixteenBit");
        QTest::newRow("10 min, no delay, 8-bit") << 10 << false << 0 << false;
        QTest::newRow("180 s, 5 min delay, 16-bit") << 180 << true << 5 << true;
        QTest::newRow("1 min, 2 min delay, 16-bit") << 1 << false << 2 << true;
        QTest::newRow("7 s, 1 min delay, 8-bit") << 7 << true << 1 << false;
    }
    void missionEngine()
    {
        QFETCH(int, rate);
        QFETCH(bool, seconds);
        QFETCH(int, delay);
        QFETCH(bool, sixteenBit);
        Ds1925Chip chip(Ds1925Chip::makeRom());
        const qint64 rateMs = rate * (seconds ? 1000LL : kMinuteMs);
        // A steady rise of 20 degrees over 100 intervals makes the temperature depend on the exact
        // sampling moment, so a sample taken at the wrong time gets the wrong value.
        chip.setProfile({{kStart, 10.0}, {kStart + 100 * rateMs, 30.0}});
        Master m(chip, m_clock);
        m_clock.advanceMs(400); // the start falls inside a second
        programMission(m, rate, seconds, delay, sixteenBit, 0x62, 0x7F);
        const quint32 stamp = u32(chip.memory(0x219, 4), 0);
        QCOMPARE(stamp, chip.rtcSeconds());
        const qint64 startHost = m_clock.currentMSecsSinceEpoch();
        // The schedule runs from the chip's second that the stamp names.
        const qint64 first = delay > 0 ? chip.nextSampleMsecs() : chip.samples().first().msecs;
        // Less the delay, the first sample falls on the beginning of the chip second in which the
        // mission started: at or before the start on the host's clock, and less than 1000 ms
        // earlier.
        QVERIFY(first - delay * kMinuteMs <= startHost);
        QVERIFY(first - delay * kMinuteMs > startHost - 1000);
        if (delay > 0) {
            // One millisecond before the first sample is due nothing may be logged.
            m_clock.setMSecsSinceEpoch(first - 1);
            QCOMPARE(chip.missionSamples(), qint64(0));
            QCOMPARE(chip.memory(0x216, 3), bytes({delay, 0, 0})); // not consumed
            QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(stamp at start)")));
        }
        // Half an interval past the 41st sample, numbers 0 to 40, so rounding at a boundary cannot
        // change the count.
        m_clock.setMSecsSinceEpoch(first + 40 * rateMs + rateMs / 2);
        QCOMPARE(chip.missionSamples(), qint64(41));
        // 0x220 counts this mission and 0x223 all samples of the chip; they agree because the chip
        // is new.
        QCOMPARE(u24(chip, 0x220), 41u);
        QCOMPARE(u24(chip, 0x223), 41u);
        const QVector<Ds1925Chip::LoggedSample> &s = chip.samples();
        QCOMPARE(s.size(), 41);
        // Four pages are 128 bytes, enough for 41 two-byte samples (82 bytes) and the unwritten
        // byte after them.
        const QByteArray log = m.readMemory(0x1000, 4);
        for (int i = 0; i < 41; ++i) {
            QCOMPARE(s[i].msecs, first + i * rateMs);
            // With a 180 s rate and a 5 minute delay, sample 2 is at stamp + 300 + 360 = stamp +
            // 660.
            QCOMPARE(s[i].rtcSeconds, quint32(stamp + 60 * delay + i * rateMs / 1000));
            QCOMPARE(s[i].raw, Ds1925Chip::celsiusToRaw(chip.temperatureAt(s[i].msecs), sixteenBit));
            QVERIFY(qAbs(chip.temperatureAt(s[i].msecs) - (10.0 + 20.0 * double(s[i].msecs - kStart) / double(100 * rateMs))) < 1e-9);
            if (sixteenBit) {
                // The log stores the high byte first, the opposite of the latest-temperature
                // register at 0x20C, which is checked low byte first further down. In 16-bit mode
                // the lowest five bits are zero, leaving 11 bits of resolution.
                QCOMPARE(at(log, 2 * i), uint8_t(s[i].raw >> 8));
                QCOMPARE(at(log, 2 * i + 1), uint8_t(s[i].raw & 0xFF));
                QCOMPARE(s[i].raw & 0x1F, 0);
            } else {
                QCOMPARE(at(log, i), uint8_t(s[i].raw >> 8));
                QCOMPARE(s[i].raw & 0xFF, 0);
            }
        }
        QCOMPARE(at(log, sixteenBit ? 82 : 41), uint8_t(0xFF));
        QCOMPARE(chip.memory(0x20C, 2), bytes({s.last().raw & 0xFF, s.last().raw >> 8}));
        QCOMPARE(chip.peek(0x214) & 0x03, s.last().raw >> 8 >= 0x7F ? 0x02 : 0x00);
        // The backup at 0x260 mirrors the registers from 0x200, so its offset 0x20 is the low byte
        // of the counter at 0x220.
        QCOMPARE(chip.peek(0x260 + 0x20), uint8_t(41)); // backup counter
        if (rateMs < 300000)
            QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(short rates)")));
    }

    // The high byte of a raw value counts half degrees from -41. 22.5 gives (22.5 + 41) * 2 = 127
    // = 0x7F, and 8.0 gives 98 = 0x62, the two thresholds; reaching one is enough for its alarm.
    // 20.3 gives 122.6, rounded to 0x7B in 8-bit mode. In 11-bit mode the step is 1/16 degree:
    // 980.8 steps round to 981, and 981 * 32 = 0x7AA0.
    void alarmsAndConversions_data()
    {
        QTest::addColumn<double>("celsius");
        QTest::addColumn<bool>("sixteenBit");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("flags");
        QTest::newRow("cold, 8-bit") << -41.0 << false << 0x0000 << 0x01;
        QTest::newRow("colder clamps") << -60.0 << true << 0x0000 << 0x01;
        // NaN has to end up as the lowest raw value with the low alarm set, like a temperature
        // below the range.
        QTest::newRow("NaN") << qQNaN() << true << 0x0000 << 0x01;
        QTest::newRow("20.3, 8-bit") << 20.3 << false << 0x7B00 << 0x00;
        QTest::newRow("20.3, 11-bit") << 20.3 << true << 0x7AA0 << 0x00;
        QTest::newRow("hot clamps") << 120.0 << true << 0xFFE0 << 0x02;
        QTest::newRow("high threshold reached") << 22.5 << false << 0x7F00 << 0x02;
        QTest::newRow("low threshold reached") << 8.0 << true << 0x6200 << 0x01;
    }
    void alarmsAndConversions()
    {
        QFETCH(double, celsius);
        QFETCH(bool, sixteenBit);
        QFETCH(int, raw);
        QFETCH(int, flags);
        QCOMPARE(int(Ds1925Chip::celsiusToRaw(celsius, sixteenBit)), raw);
        // Clamped values and NaN cannot be converted back. For the others the error may be half a
        // step: 0.25 for steps of 0.5, and 0.03125 for steps of 1/16.
        if (!qIsNaN(celsius) && celsius > -41 && celsius < 86)
            QVERIFY(qAbs(Ds1925Chip::rawToCelsius(uint16_t(raw)) - celsius) <= (sixteenBit ? 0.0313 : 0.25));
        Ds1925Chip chip(Ds1925Chip::makeRom());
        chip.setTemperature(celsius);
        Master m(chip, m_clock);
        programMission(m, 1, false, 0, sixteenBit, 0x62, 0x7F);
        m_clock.advanceMs(10);
        QCOMPARE(chip.missionSamples(), qint64(1));
        QCOMPARE(int(chip.samples().first().raw), raw);
        QCOMPARE(chip.peek(0x214) & 0x03, flags);
    }

    // The log holds 125440 bytes, so two-byte samples halve the count to 62720.
    void logFull_data()
    {
        QTest::addColumn<bool>("sixteenBit");
        QTest::addColumn<int>("capacity");
        QTest::newRow("8-bit") << false << 125440;
        QTest::newRow("16-bit") << true << 62720;
    }
    void logFull()
    {
        QFETCH(bool, sixteenBit);
        QFETCH(int, capacity);
        Ds1925Chip chip(Ds1925Chip::makeRom());
        chip.setTemperature(25.0);
        Master m(chip, m_clock);
        programMission(m, 1, true, 0, sixteenBit);
        // The last sample is due capacity - 1 seconds after the first, so stopping 500 ms short of
        // capacity seconds is already past it.
        m_clock.advanceMs(qint64(capacity) * 1000 - 500);
        QCOMPARE(chip.missionSamples(), qint64(capacity));
        // Thirty more days must neither wrap around nor add to the counter. The mission still
        // counts as running, and -1 says that no sample is scheduled.
        m_clock.advanceMs(30LL * 86400 * 1000);
        QCOMPARE(chip.missionSamples(), qint64(capacity));
        QCOMPARE(u24(chip, 0x220), uint32_t(capacity));
        QVERIFY(chip.missionRunning());
        QCOMPARE(chip.nextSampleMsecs(), qint64(-1));
        QVERIFY(traceHas(chip, QStringLiteral("log full")));
        // The very end of the log must be written. 25 degrees is stored as (25 + 41) * 2 = 0x84,
        // so a 0xFF here can only be an unfilled byte.
        const QByteArray last = chip.memory(0x1F9C0, 64);
        QVERIFY(!last.contains('\xFF'));
        QCOMPARE(chip.peek(0x1000), uint8_t(0x84));
    }

    // Raw values are in units of 1/1024 V: 0x0B00 is 2816, or 2.75 V. -1 leaves the chip's own
    // default alone, which must then read as 0x0C00, 3.0 V.
    void battery_data()
    {
        QTest::addColumn<int>("raw");
        QTest::newRow("default 3.0 V") << -1;
        QTest::newRow("2.75 V") << 0x0B00;
        QTest::newRow("3.3 V") << 0x0D33;
    }
    void battery()
    {
        QFETCH(int, raw);
        Ds1925Chip chip(Ds1925Chip::makeRom());
        if (raw >= 0)
            chip.setBatteryRaw(uint16_t(raw));
        else
            raw = 0x0C00;
        Master m(chip, m_clock);
        const QByteArray line = m.frame(bytes({0x33}), 15, 5);
        const QByteArray data = bytes({raw & 0xFF, raw >> 8});
        // The CRC covers the two voltage bytes, low byte first, and not the dummy before them.
        QCOMPARE(line, bytes({0xFF}) + data + expectedCrc(data));
    }

    void forcedConversion()
    {
        Ds1925Chip chip(Ds1925Chip::makeRom());
        chip.setTemperature(20.3);
        Master m(chip, m_clock);
        const QByteArray line = m.frame(bytes({0x4B}), 500, 5);
        // 20.3 degrees comes back as 0x7AA0, the 11-bit form, low byte first. The same pair is
        // stored at 0x20C, and the conversion counts in the total at 0x223 without any mission.
        QCOMPARE(line, bytes({0xFF, 0xA0, 0x7A}) + expectedCrc(bytes({0xA0, 0x7A})));
        QCOMPARE(chip.memory(0x20C, 2), bytes({0xA0, 0x7A}));
        QCOMPARE(u24(chip, 0x223), 1u);

        // With the oscillator off the chip never comes back.
        QCOMPARE(m.write(0x212, bytes({0x00})), uint8_t(0xAA));
        m.frame(bytes({0x4B}), 500, 5);
        QVERIFY(chip.hung());
        QCOMPARE(m.readMemory(0x080), ones(32));
    }

    void batteryExpiredBackup()
    {
        Ds1925Chip chip(Ds1925Chip::makeRom());
        Master m(chip, m_clock);
        programMission(m, 1, false, 0, false);
        const QByteArray stamp = chip.memory(0x219, 4);
        // Samples fall at minutes 0 to 5, which makes six; the extra 100 ms puts the check past
        // the last one.
        m_clock.advanceMs(5 * kMinuteMs + 100);
        QCOMPARE(chip.missionSamples(), qint64(6));
        chip.expireBattery();
        QVERIFY(chip.batteryExpired());
        m_clock.advanceMs(60 * kMinuteMs);
        QCOMPARE(chip.missionSamples(), qint64(6));
        // Two pages cover the whole 64-byte backup. Offsets 0x19 and 0x20 correspond to the
        // registers 0x219 and 0x220, so the start stamp and the sample count outlive the battery,
        // while the first four bytes, the clock's place, read 0xFF.
        const QByteArray backup = m.readMemory(0x260, 2);
        QCOMPARE(backup.left(4), ones(4));
        QCOMPARE(backup.mid(0x19, 4), stamp);
        // Without this the comparison above could pass with both sides blank.
        QVERIFY(stamp != ones(4));
        QCOMPARE(at(backup, 0x20), uint8_t(6));
        QCOMPARE(chip.peek(0x214) & 0x80, 0x80);
        const QByteArray log = m.readMemory(0x1000);
        QCOMPARE(log.indexOf('\xFF'), 6);
    }

    void stateSurvivesSaveAndLoad()
    {
        const Rom rom = Ds1925Chip::makeRom(0x4242);
        Ds1925Chip::Options options;
        // Differs from the default 0xA0, so a load that dropped the options would be noticed.
        options.configCode = 0x00;
        options.startSetsOscillator = true;
        Ds1925Chip chip(rom, options);
        chip.setProfile({{kStart, 0.0}, {kStart + 600 * kMinuteMs, 25.0}});
        chip.setBatteryRaw(0x0B80);
        Master m(chip, m_clock);
        programMission(m, 2, false, 3, true);
        m_clock.advanceMs(30 * kMinuteMs);
        QCOMPARE(m.write(0x080, bytes({0x48, 0x69, 0x00})), uint8_t(0xAA));
        // Data left in the scratchpad without a copy, so that the saved state includes a write in
        // progress.
        m.exchange(bytes({0x0F, 0x80, 0x00}) + repeated(0x41, 32));

        const QJsonObject description = saved(chip);
        QString error;
        const auto copy = made<Ds1925Chip>(description, &error);
        QVERIFY2(copy, qPrintable(error));
        QCOMPARE(copy->model(), QStringLiteral("DS1925L"));
        QCOMPARE(copy->rom(), rom);
        QCOMPARE(copy->options().configCode, uint8_t(0x00));
        QCOMPARE(copy->batteryRaw(), uint16_t(0x0B80));
        QCOMPARE(copy->scratchpad(), chip.scratchpad());

        // Both chips run on the same virtual clock. The copy must continue the mission by itself
        // and arrive at identical memory, sample for sample, after the save.
        m_clock.advanceMs(500 * kMinuteMs + 7000);
        QCOMPARE(copy->memory(0, Ds1925Chip::kMemorySize), chip.memory(0, Ds1925Chip::kMemorySize));
        QCOMPARE(copy->missionSamples(), chip.missionSamples());
        // About 14 samples existed at the save, and 500 minutes at a 2 minute rate add about 250.
        // More than 200 shows that the loaded chip kept on logging.
        QVERIFY(copy->missionSamples() > 200);
        QCOMPARE(copy->peek(0x226), uint8_t(0x00));
        QVERIFY(copy->missionRunning());
        QCOMPARE(copy->nextSampleMsecs(), chip.nextSampleMsecs());

        // A description with unusable memory or ROM text must give no chip at all, rather than one
        // filled with defaults. The ROM text below has seven bytes and begins with 21, while this
        // chip's ROM begins with 53.
        QJsonObject broken = description;
        broken.insert(QStringLiteral("memory"), QStringLiteral("00ff"));
        QVERIFY(!made<Ds1925Chip>(broken, &error));
        broken = description;
        broken.insert(QStringLiteral("rom"), QStringLiteral("21 00 00 00 00 00 00"));
        QVERIFY(!made<Ds1925Chip>(broken, &error));
        QVERIFY(!error.isEmpty());
    }

    void handWrittenDescription()
    {
        QJsonObject description = handWritten(QStringLiteral("DS1925L"), QStringLiteral("2024-07-01T12:34:56"));
        description.insert(QStringLiteral("ds1925ConfigCode"), 0);
        QString error;
        const auto chip = made<Ds1925Chip>(description, &error);
        QVERIFY2(chip, qPrintable(error));
        QCOMPARE(chip->rom()[0], uint8_t(0x53));
        QCOMPARE(chip->peek(0x226), uint8_t(0x00));
        // The written time carries no zone and is taken as the chip's clock reading as it stands:
        // reading the same digits as UTC gives the expected count, with no shift for local time.
        const QDateTime t(QDate(2024, 7, 1), QTime(12, 34, 56), Qt::UTC);
        QCOMPARE(chip->rtcSeconds(), quint32(t.toSecsSinceEpoch()));
        // Shows that 0x00 above came from the description, because a chip made without one has
        // 0xA0 at this address.
        Ds1925Chip fresh(Ds1925Chip::makeRom());
        QCOMPARE(fresh.peek(0x226), uint8_t(0xA0));
    }

    void throughTheBus()
    {
        Bus bus;
        auto chip = std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom(0x77));
        chip->setBatteryRaw(0x0C34);
        bus.attach(chip);
        // Addresses the chip on the bus: a reset, the Match ROM command 0x55, then its ROM bytes.
        // It has to precede each function command, since a reset ends the previous one.
        const auto select = [&] {
            QCOMPARE(bus.reset(), 1);
            bus.touchByte(0x55);
            for (uint8_t b : chip->rom())
                bus.touchByte(b);
        };
        select();
        for (int b : {0x66, 0x01, 0x33})
            bus.touchByte(static_cast<uint8_t>(b));
        QCOMPARE(bus.touchByte(0xFF), 0x5E);
        QCOMPARE(bus.touchByte(0xFF), 0x65);
        // The pull-up is armed before the byte that it follows. The chip is not told the duration
        // as in Master::powerSlot; the bus takes it from the clock between that byte and
        // normalLevel, here 15 ms or 15000 us.
        bus.armStrongPullup();
        bus.touchByte(0xFF);
        m_clock.advanceMs(15);
        bus.normalLevel();
        QByteArray line;
        for (int i = 0; i < 5; ++i)
            line.append(static_cast<char>(bus.touchByte(0xFF)));
        QCOMPARE(line.mid(1, 2), bytes({0x34, 0x0C}));
        QCOMPARE(line.mid(3), expectedCrc(bytes({0x34, 0x0C})));
        const QString trace = bus.traceLines().join(QLatin1Char('\n'));
        QVERIFY(trace.contains(QStringLiteral("strong pull-up 15000 us")));
        QVERIFY(trace.contains(QStringLiteral("33 battery: strong pull-up held 15000 us")));

        // Without the strong pull-up the clear never happens.
        chip->poke(0x1000, 0x00);
        select();
        for (int b : QVector<int>{0x66, 0x0A, 0x96, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
            bus.touchByte(static_cast<uint8_t>(b));
        QCOMPARE(bus.touchByte(0xFF), 0xFC);
        QCOMPARE(bus.touchByte(0xFF), 0xD9);
        bus.touchByte(0xFF);
        // The full 1500 ms pass, but on an ordinary line level. Time alone must not count as a
        // hold, so the chip answers 0xFF and keeps its log.
        m_clock.advanceMs(1500);
        QCOMPARE(bus.touchByte(0xFF), 0xFF);
        QCOMPARE(bus.touchByte(0xFF), 0xFF);
        QCOMPARE(chip->peek(0x1000), uint8_t(0x00));
        QVERIFY(bus.traceLines().join(QLatin1Char('\n')).contains(QStringLiteral("ASSUMED: 96 clear not done")));
    }
};

// Builds a main function with a QCoreApplication, so no display is needed. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDs1925Chip)
#include "tst_ds1925chip.moc"
