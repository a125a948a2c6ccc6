/*
 * Tests the emulated DS1922/DS1923 logger chips at byte level, from fresh registers and number
 * conversions to whole missions and saved state. Most tests talk to the chip through exchange();
 * passwords() goes over a Bus, since it has to see the chip drop off the line. The helpers copy(),
 * setRegisters(), command() and start() build on each other to program a mission as a driver does:
 * scratchpad, copy with password, then a command. Time comes from the test clock alone, so a test
 * moves m_clock and then compares registers, log and samples() with values worked out from kT0.
 * Registers are read directly with peek() and memory(), which need no password.
 */
#include "foundation/core/clock.h"
#include "foundation/core/crc.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/chipregistry.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "tests/support/chiptest.h"
#include "tests/support/testtime.h"

#include <QJsonDocument>
#include <cmath>
#include <QtTest>

using namespace onewire::emu;
using namespace chiptest;
using Model = Ds1922Chip::Model;

namespace {

constexpr qint64 kT0 = 1710064800000LL; // 2024-03-10 10:00:00 UTC

// Returns a reference because it is the default argument of the helpers below; the bytes have to
// outlive the call.
const QByteArray &blank()
{
    // Eight bytes, the length of the password field. The indexes used in the tests count on it: a
    // copy's answer starts at 1 + 3 + 8 = 12, read data at 1 + 2 + 8 = 11.
    static const QByteArray pw(8, '\0');
    return pw;
}

// Scratchpad write, read back, copy with the E/S read back and the password; answers the
// first byte after the password.
uint8_t copy(Ds1922Chip &chip, int address, const QByteArray &data, const QByteArray &pw = blank())
{
    // The target address goes out low byte first, so 0x1E0 is sent as E0 01.
    exchange(chip, bytes({0x0F, address & 0xFF, address >> 8}) + data);
    // Reads two address bytes and E/S (3), the data up to the page end and two CRC bytes. For
    // address 0x1C that is 3 + 4 + 2 = 9 bytes after the command.
    const QByteArray back = exchange(chip, bytes({0xAA}) + ones(3 + 32 - (address & 0x1F) + 2));
    // Index 0 is the command itself, 1 and 2 are the address, so E/S is at 3. It is taken from the
    // chip and not computed, because a copy is refused unless it matches.
    const uint8_t es = at(back, 3);
    // Address and E/S repeated here authorize the copy. The head is 4 + 8 bytes long, so the byte
    // read at head.size() is the first answer: 0x55 by default when the copy is done, 0xFF when
    // refused.
    const QByteArray head = bytes({0x99, address & 0xFF, address >> 8, es}) + pw;
    return at(exchange(chip, head + ones(1)), head.size());
}

// Writes data at address and keeps the rest of the page as it reads (copies end at the page end).
uint8_t setRegisters(Ds1922Chip &chip, int address, const QByteArray &data, const QByteArray &pw = blank())
{
    // First address after the page: 0x212 gives 0x21F + 1 = 0x220. With one data byte, start is
    // 0x213 and 13 bytes are filled in from memory. Data must not reach past the page end, or the
    // length turns negative.
    const int end = (address | 0x1F) + 1;
    const int start = address + data.size();
    return copy(chip, address, data + chip.memory(start, end - start), pw);
}

// Sends a command with its password and one closing byte of ones, then returns the status register
// 0x215. A refused command shows there as a status that did not change: bit 0x02 is set while a
// mission runs, 0x08 after a clear, 0x10 while waiting for an alarm.
uint8_t command(Ds1922Chip &chip, int cmd, const QByteArray &pw = blank())
{
    exchange(chip, bytes({cmd}) + pw + ones(1));
    return chip.peek(0x215);
}

// The settings start() writes into the registers from 0x206 on. The defaults log 8-bit temperature
// once a minute, without delay and with the alarms disabled.
struct Mission
{
    // Sample interval, 16 bits, stored low byte first at 0x206; counted in minutes unless seconds
    // is set.
    int rate = 1;
    bool seconds = false;
    // Minutes from the start command to the first sample, 24 bits at 0x216, low byte first.
    int delay = 0;
    int control = 0x01; // 0x213 bits 5-0
    // Bit 0 enables the low temperature alarm, bit 1 the high one; humEnable has the same layout
    // for humidity.
    int tempEnable = 0;
    int humEnable = 0;
    // High bytes only, for 0x208 to 0x20B: temperature low and high, then humidity low and high.
    QByteArray thresholds = bytes({0x00, 0xFF, 0x00, 0xFF});
};

// Oscillator on, memory cleared, registers programmed, then the start command.
void start(Ds1922Chip &chip, const Mission &m)
{
    // A mission started with the oscillator off is accepted but takes no samples, see
    // oscillatorOffHangs().
    if (!chip.oscillatorRunning())
        setRegisters(chip, 0x212, bytes({0x01}));
    // Has to come before the start command, which is refused unless the memory has been cleared.
    // Writing the registers afterwards does not undo the clear.
    command(chip, 0x96);
    // The four ones land on the latest readings at 0x20C to 0x20F, which a copy leaves as they
    // are: segments() still finds 20 7F there after a start without temperature.
    QByteArray regs = bytes({m.rate & 0xFF, m.rate >> 8}) + m.thresholds + ones(4);
    // These nine bytes fill 0x210 to 0x218: alarm enables, oscillator with the seconds bit 0x02,
    // mission control, two status bytes written as 0, and the delay. With the ten before them the
    // block ends at 0x218; setRegisters() adds the rest of the page as it reads.
    regs += bytes({m.tempEnable, 0xFC | m.humEnable, m.seconds ? 0x03 : 0x01, 0xC0 | m.control, 0, 0,
                   m.delay & 0xFF, (m.delay >> 8) & 0xFF, m.delay >> 16});
    // By default a failing QCOMPARE returns from this helper only; the calling test goes on with
    // its next line, so the first failure reported is the one to look at.
    QCOMPARE(setRegisters(chip, 0x206, regs), uint8_t(0x55));
    command(chip, 0xCC);
}

// Resets the bus and addresses one chip by its ROM. This 0x55 is the 1-Wire Match ROM command; the
// same value sent to a chip already selected forces a conversion, as in forcedConversion(). The
// reset also brings back a chip that a wrong password has silenced.
void selectByMatch(Bus &bus, const Rom &rom)
{
    QCOMPARE(bus.reset(), 1);
    bus.touchByte(0x55);
    for (uint8_t b : rom)
        bus.touchByte(b);
}

// Sends the bytes one by one and collects what the line carried for each. The result is as long as
// the input, so an index into it counts from the command byte, as with exchange().
QByteArray busBytes(Bus &bus, const QByteArray &master)
{
    QByteArray line;
    for (char c : master)
        line.append(static_cast<char>(bus.touchByte(static_cast<uint8_t>(c))));
    return line;
}

} // namespace

// QtTest runs each private slot as a test; a slot with the suffix _data fills the table from which
// the slot of the same name fetches one row per run with QFETCH. Column names and types have to
// agree between the two, as they are matched only at run time.
class TestDs1922Chip : public QObject
{
    Q_OBJECT

private:
    // Shared by the chips of a test: two chips built in one test see the same time, which the
    // comparisons of a chip with its copy rely on.
    TestClock m_clock{kT0};

private slots:
    // QtTest calls init() and cleanup() around each data row, not just once per slot, so the clock
    // is in place before a test builds its chip.
    void init() { m_clock.install(); }
    void cleanup() { m_clock.uninstall(); }

    void freshChip_data()
    {
        // Passed as int and cast back in the test, which avoids declaring Model as a meta type.
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("config");
        QTest::newRow("DS1922L") << int(Model::DS1922L) << 0x40;
        QTest::newRow("DS1922T") << int(Model::DS1922T) << 0x60;
        QTest::newRow("DS1922E") << int(Model::DS1922E) << 0x80;
        QTest::newRow("DS1922F") << int(Model::DS1922F) << 0xC0;
        QTest::newRow("DS1923") << int(Model::DS1923) << 0x20;
    }
    void freshChip()
    {
        QFETCH(int, model);
        QFETCH(int, config);
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model(model));
        QCOMPARE(chip.memory(0x200, 12), QByteArray(12, '\0'));
        // The latest readings, low byte first: temperature 0x7F20, which is 22.5625 °C on a
        // DS1922L, and humidity 0x799F.
        QCOMPARE(chip.memory(0x20C, 4), bytes({0x20, 0x7F, 0x9F, 0x79}));
        QCOMPARE(chip.memory(0x210, 6), bytes({0x00, 0xFC, 0x00, 0xC0, 0x70, 0xC8}));
        // The configuration byte tells the models apart.
        QCOMPARE(chip.peek(0x226), uint8_t(config));
        // Both password fields, 0x228 to 0x237, which read as 00 whatever they hold.
        QCOMPARE(chip.memory(0x228, 16), QByteArray(16, '\0'));
        for (int a : {0x21F, 0x238, 0x23F, 0x280, 0xFFF})
            QCOMPARE(chip.peek(a), uint8_t(0xFF));
        // The datasheet's example calibration, as DS1922L codes.
        QCOMPARE(chip.memory(0x240, 8), bytes({0x3D, 0xBE, 0x3D, 0xE0, 0x83, 0x4C, 0x83, 0x00}));
        if (model == int(Model::DS1923)) {
            // 20 %RH: ((20 * 0.0307 + 0.958) / 5.02 * 4096) rounded = 1283 -> 0x5030
            QCOMPARE(chip.memory(0x248, 2), bytes({0x50, 0x30}));
            // The low bytes of the six humidity calibration codes. Humidity has 12 bits,
            // left-aligned, so the low nibble stays 0.
            for (int i = 0; i < 6; ++i)
                QCOMPARE(chip.peek(0x249 + 2 * i) & 0x0F, 0);
        } else {
            // Without a humidity sensor the block at 0x260 repeats the temperature calibration.
            QCOMPARE(chip.memory(0x260, 8), chip.memory(0x240, 8));
        }
        QVERIFY(!chip.oscillatorRunning());
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(fresh registers)")));
    }

    void conversions_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<int>("raw");
        // The rows follow raw = (celsius + offset) * 512, with offset 41 for L and DS1923, 1 for T
        // and -14 for E and F. Here (25 + 41) * 512 = 0x8400; for E, (25 - 14) * 512 = 0x1600.
        QTest::newRow("L 25 C") << int(Model::DS1922L) << 25.0 << 0x8400;
        QTest::newRow("L fresh reading 22.5625 C") << int(Model::DS1922L) << 22.5625 << 0x7F20;
        QTest::newRow("L -40 C") << int(Model::DS1922L) << -40.0 << 0x0200;
        // (-45 + 41) * 512 is negative and is held at 0.
        QTest::newRow("L too cold") << int(Model::DS1922L) << -45.0 << 0x0000;
        // (90 + 41) * 512 is more than 16 bits hold. The result stops at 0xFFE0, the highest code
        // with the low five bits clear, as one step of 1/16 °C is 0x20.
        QTest::newRow("L too hot") << int(Model::DS1922L) << 90.0 << 0xFFE0;
        QTest::newRow("L NaN") << int(Model::DS1922L) << qQNaN() << 0x0000;
        QTest::newRow("T 25 C") << int(Model::DS1922T) << 25.0 << 0x3400;
        QTest::newRow("T 125 C") << int(Model::DS1922T) << 125.0 << 0xFC00;
        QTest::newRow("E 25 C") << int(Model::DS1922E) << 25.0 << 0x1600;
        QTest::newRow("E 140 C") << int(Model::DS1922E) << 140.0 << 0xFC00;
        QTest::newRow("F 100.0625 C") << int(Model::DS1922F) << 100.0625 << 0xAC20;
        QTest::newRow("DS1923 -20 C") << int(Model::DS1923) << -20.0 << 0x2A00;
    }
    void conversions()
    {
        QFETCH(int, model);
        QFETCH(double, celsius);
        QFETCH(int, raw);
        QCOMPARE(int(Ds1922Chip::celsiusToRaw(Model(model), celsius)), raw);
        // Clamped values cannot be turned back into the input, so the way back is checked only
        // between the limits.
        if (raw != 0 && raw != 0xFFE0)
            QCOMPARE(Ds1922Chip::rawToCelsius(Model(model), uint16_t(raw)), celsius);
    }

    void humidityCodes()
    {
        // The fresh DS1923's 0x799F reads about 46 %RH (16-bit) and 46.1 %RH from its high byte.
        QVERIFY(qAbs(Ds1922Chip::rawToHumidity(0x799F) - 46.44) < 0.01);
        QVERIFY(qAbs(Ds1922Chip::raw8ToHumidity(0x79) - 46.08) < 0.01);
        // The way back yields 0x7990 and not 0x799F, since a converted value has no noise in its
        // low nibble.
        QCOMPARE(int(Ds1922Chip::humidityToRaw(46.44)), 0x7990);
        // Values outside the converter's range are held at its ends, 0 and the twelve ones of
        // 0xFFF0.
        QCOMPARE(int(Ds1922Chip::humidityToRaw(-40.0)), 0x0000);
        QCOMPARE(int(Ds1922Chip::humidityToRaw(200.0)), 0xFFF0);
    }

    void capacities_data()
    {
        QTest::addColumn<bool>("t");
        QTest::addColumn<bool>("h");
        QTest::addColumn<bool>("t16");
        QTest::addColumn<bool>("h16");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("humidityStart");
        // The log has 8192 bytes, 0x1000 to 0x2FFF. A single channel takes all of it from 0x1000,
        // whichever channel it is.
        QTest::newRow("T8") << true << false << false << false << 8192 << 0x1000;
        QTest::newRow("T16") << true << false << true << false << 4096 << 0x1000;
        QTest::newRow("H8") << false << true << false << false << 8192 << 0x1000;
        QTest::newRow("H16") << false << true << false << true << 4096 << 0x1000;
        QTest::newRow("T8 H8") << true << true << false << false << 4096 << 0x2000;
        // Three bytes an entry, yet 2560 entries and not 8192 / 3 = 2730. Temperature takes 0xA00
        // bytes, so humidity starts at 0x1A00; with T16 H8 temperature takes 0x1400 and humidity
        // starts at 0x2400. Both layouts end at 0x2DFF.
        QTest::newRow("T8 H16") << true << true << false << true << 2560 << 0x1A00;
        QTest::newRow("T16 H8") << true << true << true << false << 2560 << 0x2400;
        QTest::newRow("T16 H16") << true << true << true << true << 2048 << 0x2000;
    }
    void capacities()
    {
        QFETCH(bool, t);
        QFETCH(bool, h);
        QFETCH(bool, t16);
        QFETCH(bool, h16);
        QFETCH(int, capacity);
        QFETCH(int, humidityStart);
        QCOMPARE(Ds1922Chip::capacity(t, h, t16, h16), capacity);
        QCOMPARE(Ds1922Chip::humiditySegment(t, h, t16, h16), humidityStart);
    }

    void scratchpadAndCopy()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922L);
        // Four bytes from offset 0x1C fill the page to 0x1F. The chip then answers with the CRC of
        // command, address and data, and with ones after that.
        const QByteArray sent = bytes({0x0F, 0x1C, 0x00, 0x11, 0x22, 0x33, 0x44});
        const QByteArray line = exchange(chip, sent + ones(3));
        QCOMPARE(line.mid(sent.size(), 2), expectedCrc(sent));
        QCOMPARE(at(line, sent.size() + 2), uint8_t(0xFF));
        // The offset of the last byte written. Bit 0x80 is still clear and appears only once a
        // copy has been accepted, see 0x9F below.
        QCOMPARE(chip.endingOffsetStatus(), uint8_t(0x1F));
        const QByteArray back = exchange(chip, bytes({0xAA}) + ones(3 + 4 + 2));
        QCOMPARE(back.mid(1, 7), bytes({0x1C, 0x00, 0x1F, 0x11, 0x22, 0x33, 0x44}));
        // The CRC of the read back covers the command byte as well as address, E/S and data.
        QCOMPARE(back.mid(8, 2), expectedCrc(bytes({0xAA}) + back.mid(1, 7)));

        const QByteArray copied = exchange(chip, bytes({0x99, 0x1C, 0x00, 0x1F}) + blank() + ones(3));
        // The answer goes on for as long as the master reads.
        QCOMPARE(copied.mid(12), bytes({0x55, 0x55, 0x55}));
        QCOMPARE(chip.memory(0x1C, 4), bytes({0x11, 0x22, 0x33, 0x44}));
        QCOMPARE(chip.endingOffsetStatus(), uint8_t(0x9F));
    }

    void copyAuthorization_data()
    {
        QTest::addColumn<QByteArray>("write");
        QTest::addColumn<QByteArray>("auth");
        QTest::addColumn<bool>("fullPage");
        QTest::addColumn<bool>("copies");
        // Two bytes at 0x9E end at 0x9F, the last byte of the page, offset 0x1F. The partial write
        // ends at 0x91, offset 0x11, inside the page.
        const QByteArray toEnd = bytes({0x0F, 0x9E, 0x00, 0x41, 0x42});
        const QByteArray partial = bytes({0x0F, 0x90, 0x00, 0x41, 0x42});
        QTest::newRow("to the page end") << toEnd << bytes({0x9E, 0x00, 0x1F}) << true << true;
        QTest::newRow("E/S differs") << toEnd << bytes({0x9E, 0x00, 0x1E}) << true << false;
        QTest::newRow("TA2 differs") << toEnd << bytes({0x9E, 0x01, 0x1F}) << true << false;
        // With an address but no data, E/S reads 0x3E: the flag 0x20 on top of the start offset
        // 0x1E. The master sends exactly that, so the refusal comes from the flag and not from a
        // mismatch.
        QTest::newRow("no byte written (PF)") << bytes({0x0F, 0x9E, 0x00}) << bytes({0x9E, 0x00, 0x3E}) << true << false;
        QTest::newRow("ending offset 11 refused") << partial << bytes({0x90, 0x00, 0x11}) << true << false;
        QTest::newRow("ending offset 11, switch off") << partial << bytes({0x90, 0x00, 0x11}) << false << true;
    }
    void copyAuthorization()
    {
        QFETCH(QByteArray, write);
        QFETCH(QByteArray, auth);
        QFETCH(bool, fullPage);
        QFETCH(bool, copies);
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922T);
        chip.setFullPageCopy(fullPage);
        const QByteArray before = chip.memory(0x80, 32);
        exchange(chip, write);
        const QByteArray line = exchange(chip, bytes({0x99}) + auth + blank() + ones(2));
        QCOMPARE(line.mid(12), copies ? bytes({0x55, 0x55}) : ones(2));
        // Offset of the target within the page. The page at 0x80 is compared as a whole, so a byte
        // written next to the target would show too.
        const int first = at(auth, 0) & 0x1F;
        QByteArray expected = before;
        if (copies)
            expected.replace(first, 2, bytes({0x41, 0x42}));
        QCOMPARE(chip.memory(0x80, 32), expected);
        QCOMPARE(bool(chip.endingOffsetStatus() & 0x80), copies);
        // The trace notes the assumption when the full page rule is switched off, the only case
        // here where a partial copy passes.
        QCOMPARE(traceHas(chip, QStringLiteral("ASSUMED(partial copy)")), !fullPage);
    }

    void copyAnswerPhaseVariant()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922L);
        // Sets the byte with which the answer to a copy begins; the other tests expect the default
        // 0x55.
        chip.setCopyAnswerPhase(0xAA);
        QCOMPARE(copy(chip, 0x1E0, ones(32)), uint8_t(0xAA));
    }

    void passwords_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QByteArray>("readPw");
        QTest::addColumn<QByteArray>("copyPw");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("copies");
        const QByteArray r = QByteArray("readpass");
        const QByteArray f = QByteArray("fullpass");
        // The passwords are stored in this row too, but not checked, so both the read and the copy
        // pass with other ones.
        QTest::newRow("checking off: anything passes") << false << QByteArray("whatever") << QByteArray("12345678") << true << true;
        QTest::newRow("full password for both") << true << f << f << true << true;
        QTest::newRow("read password reads, does not copy") << true << r << r << true << false;
        QTest::newRow("wrong passwords") << true << QByteArray("readpasx") << QByteArray("fullpasx") << false << false;
    }
    void passwords()
    {
        QFETCH(bool, enabled);
        QFETCH(QByteArray, readPw);
        QFETCH(QByteArray, copyPw);
        QFETCH(bool, reads);
        QFETCH(bool, copies);
        Bus bus;
        // Shared ownership: the bus is given the chip while the test keeps its own pointer to look
        // at the state.
        auto chip = std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(0x77), Model::DS1923);
        bus.attach(chip);
        chip->setPasswords("readpass", "fullpass", enabled);

        selectByMatch(bus, chip->rom());
        const QByteArray head = bytes({0x69, 0x00, 0x02});
        // Skips command, address and password (1 + 2 + 8), leaving 32 data bytes and two CRC
        // bytes.
        const QByteArray page = busBytes(bus, head + readPw + ones(34)).mid(11);
        if (reads) {
            QCOMPARE(page.mid(32), expectedCrc(head + page.left(32)));
            QVERIFY(chip->isSelected());
        } else {
            QCOMPARE(page, ones(34));
            QVERIFY(!chip->isSelected()); // silent until the next reset
        }

        selectByMatch(bus, chip->rom());
        // Filling the scratchpad takes no password; it is asked for only by the copy that follows.
        busBytes(bus, bytes({0x0F, 0xE0, 0x01}) + QByteArray(32, '\x5A'));
        selectByMatch(bus, chip->rom());
        const QByteArray answer = busBytes(bus, bytes({0x99, 0xE0, 0x01, 0x1F}) + copyPw + ones(2)).mid(12);
        QCOMPARE(answer, copies ? bytes({0x55, 0x55}) : ones(2));
        QCOMPARE(chip->peek(0x1E0) == 0x5A, copies);
        // A refused copy drops the chip from the bus, just as a refused read does.
        QCOMPARE(chip->isSelected(), copies);

        // After a reset a good password works again.
        selectByMatch(bus, chip->rom());
        const QByteArray again = busBytes(bus, head + QByteArray("fullpass") + ones(34)).mid(11);
        QCOMPARE(again.mid(32), expectedCrc(head + again.left(32)));
        // The trace must not show a password, although one has just been sent over the bus.
        QVERIFY(!bus.traceLines().join(QLatin1Char('\n')).contains(QStringLiteral("fullpass")));
    }

    void passwordsWrittenTogether()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922L);
        // Lets a one-byte copy past the page end rule, so that the refusal below can only come
        // from passwordsTogether.
        chip.setFullPageCopy(false);
        // The control byte alone is refused (switch passwordsTogether); nothing changes.
        QCOMPARE(copy(chip, 0x227, bytes({0xAA})), uint8_t(0xFF));
        QCOMPARE(chip.peek(0x227), uint8_t(0x00));
        QVERIFY(traceHas(chip, QStringLiteral("switch passwordsTogether")));
        chip.setPasswordsTogether(false);
        // Writes 00, which leaves password checking off, so the copies that follow still pass with
        // blank().
        QCOMPARE(copy(chip, 0x227, bytes({0x00})), uint8_t(0x55));
        chip.setPasswordsTogether(true);

        // Control and both passwords at once, to the page end.
        const QByteArray data = bytes({0xAA}) + QByteArray("readpassfullpass") + ones(8);
        QCOMPARE(copy(chip, 0x227, data), uint8_t(0x55));
        QCOMPARE(chip.peek(0x227), uint8_t(0xAA));
        QCOMPARE(chip.memory(0x228, 16), QByteArray(16, '\0')); // write-only
        // Now a blank password is wrong and silences the chip; the full one copies.
        QCOMPARE(copy(chip, 0x000, QByteArray(32, '\x11')), uint8_t(0xFF));
        QCOMPARE(chip.peek(0x000), uint8_t(0xFF));
        QCOMPARE(copy(chip, 0x000, QByteArray(32, '\x11'), QByteArray("fullpass")), uint8_t(0x55));
        QCOMPARE(chip.peek(0x000), uint8_t(0x11));
        const QString state = QString::fromLatin1(QJsonDocument(chip.saveState()).toJson());
        // The saved state does carry the passwords, see passwordsSurviveSaveAndLoad(), but not as
        // their plain hex digits.
        QVERIFY(!state.contains(QLatin1String(QByteArray("fullpass").toHex())));
        QVERIFY(!state.contains(QLatin1String(QByteArray("readpass").toHex())));
    }

    void readMemoryCrc_data()
    {
        QTest::addColumn<int>("address");
        QTest::newRow("general page") << 0x000;
        QTest::newRow("mid page into the next") << 0x1F0;
        QTest::newRow("register pages") << 0x200;
        QTest::newRow("reserved pages") << 0x300;
        QTest::newRow("log") << 0x1000;
    }
    void readMemoryCrc()
    {
        QFETCH(int, address);
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1923);
        // Fills general memory and log with a changing pattern, so that a shifted read shows; the
        // registers and reserved pages between them are left alone.
        for (int i = 0; i < 0x3000; ++i)
            if (i < 0x200 || i >= 0x1000)
                chip.poke(i, static_cast<uint8_t>(i * 7 + 3));
        // Bytes up to the page end: 16 for 0x1F0, 32 for a page start. The CRC comes there, before
        // the read goes on in the next page.
        const int first = 32 - (address & 0x1F);
        const QByteArray head = bytes({0x69, address & 0xFF, address >> 8});
        const QByteArray line = exchange(chip, head + QByteArray("anything") + ones(first + 2 + 32 + 2));
        const QByteArray page1 = line.mid(11, first);
        const QByteArray page2 = line.mid(11 + first + 2, 32);
        QCOMPARE(line.mid(11 + first, 2), expectedCrc(head + page1)); // not over the password
        // From the second page on the CRC covers the page data alone, without command and address.
        QCOMPARE(line.mid(11 + first + 2 + 32, 2), expectedCrc(page2));
        QCOMPARE(page1 + page2, chip.memory(address, first + 32));
        if (address == 0x300)
            QCOMPARE(page2, ones(32));
        if (address == 0x200)
            QCOMPARE(page2.mid(8, 16), QByteArray(16, '\0')); // passwords read 00
    }

    void readPastTheEnd()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922E);
        chip.poke(0x2FFF, 0x12);
        // Starts at 0x2FF0, 16 bytes before the end of the memory. The last of them is at 11 + 15
        // = 26, followed by the CRC at 27 and 28.
        const QByteArray head = bytes({0x69, 0xF0, 0x2F});
        const QByteArray line = exchange(chip, head + blank() + ones(16 + 2 + 4));
        QCOMPARE(at(line, 11 + 15), uint8_t(0x12));
        QCOMPARE(line.mid(27, 2), expectedCrc(head + line.mid(11, 16)));
        QCOMPARE(line.mid(29), ones(4));
        // An address past the memory: nothing but 1s.
        QCOMPARE(exchange(chip, bytes({0x69, 0x00, 0x30}) + blank() + ones(4)).mid(11), ones(4));
    }

    void clearStartStopPreconditions()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922L);
        chip.setTemperature(25.0);
        setRegisters(chip, 0x212, bytes({0x01}));
        // Not cleared after a mission: a start is refused.
        chip.poke(0x215, 0x00);
        setRegisters(chip, 0x206, bytes({1, 0}));
        setRegisters(chip, 0x213, bytes({0xC1}));
        QCOMPARE(command(chip, 0xCC) & 0x02, 0);
        // Stop without a mission does nothing.
        QCOMPARE(command(chip, 0x33), uint8_t(0xC0));
        QVERIFY(traceHas(chip, QStringLiteral("33 stop mission refused")));

        // Clear: stamp, mission counter and alarm flags go, rate and log stay.
        for (int a = 0x219; a < 0x223; ++a)
            chip.poke(a, 0x5A);
        chip.poke(0x214, 0x83);
        chip.poke(0x1000, 0x77);
        QCOMPARE(command(chip, 0x96), uint8_t(0xC8));
        QCOMPARE(chip.memory(0x219, 6), QByteArray(6, '\0'));
        QCOMPARE(u24(chip, 0x220), 0u);
        // 0x83 had two alarm flags set; clearing removes them and the register reads its fixed
        // bits 0x70.
        QCOMPARE(chip.peek(0x214), uint8_t(0x70));
        QCOMPARE(chip.memory(0x206, 2), bytes({1, 0}));
        QCOMPARE(chip.peek(0x1000), uint8_t(0x77));
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(clear keeps rate)")));

        // No channel to log: refused.
        setRegisters(chip, 0x213, bytes({0xC0}));
        QCOMPARE(command(chip, 0xCC), uint8_t(0xC8));
        // A DS1922 has no humidity channel.
        setRegisters(chip, 0x213, bytes({0xC2}));
        QCOMPARE(command(chip, 0xCC), uint8_t(0xC8));
        setRegisters(chip, 0x213, bytes({0xC1}));
        // From 0xC8 to 0xC2: the start uses up the cleared state and sets the mission bit, so
        // another mission needs another clear.
        QCOMPARE(command(chip, 0xCC), uint8_t(0xC2));
        QVERIFY(chip.missionRunning());

        // During the mission: clear refused, register pages locked, general memory writable.
        QCOMPARE(command(chip, 0x96), uint8_t(0xC2));
        // Lets the first conversion end. A copy is refused while the chip converts, and the next
        // check is meant to see the register lock.
        m_clock.advanceMs(1000);
        QCOMPARE(setRegisters(chip, 0x208, bytes({0x10})), uint8_t(0xFF));
        QCOMPARE(chip.peek(0x208), uint8_t(0x00));
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(locked copy)")));
        QCOMPARE(copy(chip, 0x040, QByteArray(32, '\x01')), uint8_t(0x55));
        // A wrong full password on stop does nothing.
        chip.setPasswords(QByteArray(8, 'r'), QByteArray(8, 'f'), true);
        // The read password is not enough to stop a mission.
        QCOMPARE(command(chip, 0x33, QByteArray(8, 'r')), uint8_t(0xC2));
        QCOMPARE(command(chip, 0x33, QByteArray(8, 'f')), uint8_t(0xC0));
        // With the mission stopped the registers can be written again, now with the full password.
        QCOMPARE(setRegisters(chip, 0x208, bytes({0x10}), QByteArray(8, 'f')), uint8_t(0x55));
        QCOMPARE(chip.peek(0x208), uint8_t(0x10));
    }

    void missionDelayAndStamp_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("seconds");
        QTest::newRow("no delay, 1 min") << 0 << 1 << false;
        QTest::newRow("1 min delay, 10 min") << 1 << 10 << false;
        QTest::newRow("5 min delay, 3 min") << 5 << 3 << false;
        QTest::newRow("2 min delay, 7 s") << 2 << 7 << true;
    }
    void missionDelayAndStamp()
    {
        QFETCH(int, delay);
        QFETCH(int, rate);
        QFETCH(bool, seconds);
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922L);
        chip.setTemperature(25.0);
        chip.setRtc(utc(2024, 3, 10, 10, 0, 0));
        setRegisters(chip, 0x212, bytes({0x01}));
        // Starts the mission at half a minute, so a delay counted from the start command differs
        // from one counted from full minutes of the clock.
        m_clock.advanceMs(30000);
        Mission m;
        m.delay = delay;
        m.rate = rate;
        m.seconds = seconds;
        m.control = 0x01;
        start(chip, m); // at 10:00:30
        QVERIFY(chip.missionRunning());
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(delay from start)")));
        // With a delay of 5 the first sample is due at 10:05:30, not 10:05:00.
        const qint64 first = kT0 + 30000 + delay * kMinuteMs;
        const qint64 step = rate * (seconds ? 1000 : kMinuteMs);
        // Without a delay the first sample is taken at the start, and there is no countdown to
        // look at.
        if (delay > 0) {
            QCOMPARE(u24(chip, 0x216), uint32_t(delay));
            m_clock.setMSecsSinceEpoch(kT0 + 30000 + kMinuteMs - 1);
            QCOMPARE(u24(chip, 0x216), uint32_t(delay));
            if (delay >= 2) {
                m_clock.setMSecsSinceEpoch(kT0 + 30000 + kMinuteMs);
                QCOMPARE(u24(chip, 0x216), uint32_t(delay - 1));
            }
            // One millisecond before the first sample the countdown still reads 1, and neither
            // counter nor stamp has been touched.
            m_clock.setMSecsSinceEpoch(first - 1);
            QCOMPARE(u24(chip, 0x216), 1u);
            QCOMPARE(u24(chip, 0x220), 0u);
            QCOMPARE(chip.memory(0x219, 6), QByteArray(6, '\0'));
        }
        m_clock.setMSecsSinceEpoch(first + 700);
        QCOMPARE(u24(chip, 0x220), 1u);
        QCOMPARE(u24(chip, 0x216), 0u);
        const QTime t = QTime(10, 0, 30).addSecs(delay * 60);
        // Two decimal digits in one byte: 30 becomes 0x30. The date in the expected stamp is
        // already written that way.
        auto bcd = [](int v) { return (v / 10) << 4 | v % 10; };
        QCOMPARE(chip.memory(0x219, 6),
                 bytes({bcd(t.second()), bcd(t.minute()), bcd(t.hour()), 0x10, 0x03, 0x24}));
        // Three more intervals make four samples, the first being entry 0.
        m_clock.advanceMs(3 * step);
        QCOMPARE(u24(chip, 0x220), 4u);
        QCOMPARE(u24(chip, 0x223), 4u);
        const auto &s = chip.samples();
        QCOMPARE(s.size(), 4);
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(s[k].msecs, first + k * step);
            QCOMPARE(s[k].rtcTime(), utc(2024, 3, 10, 10, 0, 30).addMSecs(delay * kMinuteMs + k * step));
            // (25 + 41) * 2 = 132 = 0x84, the high byte of the 16-bit code.
            QCOMPARE(chip.peek(0x1000 + k), uint8_t(0x84));
        }
        QCOMPARE(chip.memory(0x20C, 2), bytes({0x00, 0x84}));
    }

    void segments_data()
    {
        QTest::addColumn<int>("control");
        QTest::newRow("T8 H8") << 0x03;
        QTest::newRow("T8 H16") << 0x0B;
        QTest::newRow("T16 H8") << 0x07;
        QTest::newRow("T16 H16") << 0x0F;
        QTest::newRow("T16") << 0x05;
        QTest::newRow("H16") << 0x0A;
        QTest::newRow("H8") << 0x02;
    }
    void segments()
    {
        QFETCH(int, control);
        const bool t = control & 0x01, h = control & 0x02, t16 = control & 0x04, h16 = control & 0x08;
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1923);
        // Temperature rises by 1 °C and humidity by 5 %RH a minute, so entry k has to hold 20 + k
        // and 30 + 5k. An entry stored in the wrong place or taken at the wrong time differs.
        chip.setTemperatureProfile([](qint64 ms) { return 20.0 + double(ms - kT0) / kMinuteMs; });
        chip.setHumidityProfile([](qint64 ms) { return 30.0 + 5.0 * double(ms - kT0) / kMinuteMs; });
        Mission m;
        m.control = control;
        start(chip, m);
        // Samples fall due at 0, 1 and 2 minutes; the extra second gets past the last conversion.
        m_clock.advanceMs(2 * kMinuteMs + 1000);
        QCOMPARE(u24(chip, 0x220), 3u);
        const int hs = Ds1922Chip::humiditySegment(t, h, t16, h16);
        const auto &s = chip.samples();
        QCOMPARE(s.size(), 3);
        for (int k = 0; k < 3; ++k) {
            if (t) {
                const uint16_t code = Ds1922Chip::celsiusToRaw(Model::DS1923, 20.0 + k);
                if (t16)
                    QCOMPARE(chip.memory(0x1000 + 2 * k, 2), bytes({code >> 8, code & 0xFF}));
                else
                    QCOMPARE(chip.peek(0x1000 + k), uint8_t(code >> 8));
                QCOMPARE(s[k].celsius, t16 ? 20.0 + k : Ds1922Chip::rawToCelsius(Model::DS1923, code & 0xFF00));
            }
            if (h) {
                const uint16_t code = Ds1922Chip::humidityToRaw(30.0 + 5.0 * k);
                if (h16) {
                    QCOMPARE(chip.peek(hs + 2 * k), uint8_t(code >> 8));
                    // Only the upper nibble is compared, since the lower one carries the noise
                    // checked next.
                    QCOMPARE(chip.peek(hs + 2 * k + 1) & 0xF0, code & 0xF0);
                    QVERIFY(chip.peek(hs + 2 * k + 1) & 0x0F); // converter noise
                } else {
                    QCOMPARE(chip.peek(hs + k), uint8_t(code >> 8));
                }
            }
        }
        if (!t)
            QCOMPARE(chip.memory(0x20C, 2), bytes({0x20, 0x7F})); // no temperature conversion
    }

    void rolloverOrStopWhenFull_data()
    {
        QTest::addColumn<bool>("rollover");
        QTest::newRow("stops when full") << false;
        QTest::newRow("rolls over") << true;
    }
    void rolloverOrStopWhenFull()
    {
        QFETCH(bool, rollover);
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922L);
        // One code step of 1/16 °C a second, repeating after 1500 s. The period does not divide
        // 4096, so an overwritten entry differs from the one before it.
        chip.setTemperatureProfile([](qint64 ms) { return -30.0 + double((ms - kT0) / 1000 % 1500) / 16.0; });
        Mission m;
        m.rate = 1;
        m.seconds = true;
        m.control = 0x05 | (rollover ? 0x10 : 0); // 16-bit temperature: 4096 entries
        start(chip, m);
        // Samples fall due from 0 to 4100 s, which makes 4101, five more than the log holds.
        m_clock.advanceMs(4100 * 1000LL + 500);
        QCOMPARE(u24(chip, 0x220), rollover ? 4101u : 4096u);
        QCOMPARE(u24(chip, 0x223), rollover ? 4101u : 4096u);
        QVERIFY(chip.missionRunning()); // the mission goes on until stopped
        const auto s = chip.samples();
        for (int k : {0, 1, 4, 5, 4095}) {
            // After the wrap, samples 4096 to 4100 lie in entries 0 to 4, while entries 5 and 4095
            // are still from the first round.
            const int n = rollover && k <= 4 ? k + 4096 : k;
            QCOMPARE(chip.memory(0x1000 + 2 * k, 2), bytes({s[n].temperature >> 8, s[n].temperature & 0xFF}));
        }
        // Negative means that no wake-up is due: a full log without rollover ends the sampling.
        QCOMPARE(chip.nextWakeMsecs() < 0, !rollover);
    }

    // Eight weeks of one-minute samples, caught up at once (bench_chip_catchup times it).
    void weeksOfSamplesCaughtUp()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1923);
        chip.setTemperatureProfile([](qint64 ms) { return 10.0 + 5.0 * std::sin(double(ms - kT0) / 3.6e6); });
        chip.setHumidityProfile([](qint64 ms) { return 50.0 + 20.0 * std::cos(double(ms - kT0) / 3.6e6); });
        Mission m;
        m.control = 0x1F; // both channels, 16-bit, rollover
        start(chip, m);
        const qint64 n = 8 * 7 * 1440;
        // One second short of n minutes, so the last sample due is number n - 1.
        m_clock.advanceMs(n * kMinuteMs - 1000);
        QCOMPARE(chip.missionSamples(), n);
        QCOMPARE(u24(chip, 0x220), uint32_t(n));
        const auto &s = chip.samples();
        // 80639 % 2048 = 767, the entry written last; the two 16-bit channels hold 2048 entries
        // each.
        const int slot = int((n - 1) % 2048);
        QCOMPARE(chip.memory(0x1000 + 2 * slot, 2), bytes({s.last().temperature >> 8, s.last().temperature & 0xFF}));
        QCOMPARE(chip.memory(0x2000 + 2 * slot, 2), bytes({s.last().humidity >> 8, s.last().humidity & 0xFF}));
    }

    // A profile of points is caught up a run of equal readings at a time, the same profile as
    // functions one wake-up at a time; both end in the same state: waiting for the alarm,
    // segments, alarm flags, counters, stamp, latest conversion and the entries kept.
    void pointRunsMatchSingleSamples_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<bool>("seconds");
        QTest::newRow("both 16-bit, rollover") << 0x1F << false;
        QTest::newRow("both 8-bit, stop when full") << 0x03 << false;
        QTest::newRow("start upon alarm, seconds") << 0x35 << true;
    }
    void pointRunsMatchSingleSamples()
    {
        QFETCH(int, control);
        QFETCH(bool, seconds);
        Ds1922Chip runs(Ds1922Chip::makeRom(), Model::DS1923);
        Ds1922Chip single(Ds1922Chip::makeRom(), Model::DS1923);
        const qint64 hour = 60 * kMinuteMs;
        // Two points share the time 12 h + 11 ms, which makes a jump from -10 to 25 °C. The 11 ms
        // keep it off the sampling times. The curve has flat parts, ramps and readings beyond all
        // four thresholds.
        runs.setProfile({{kT0, 20.0, 40.0}, {kT0 + 5 * hour, 20.0, 40.0}, {kT0 + 9 * hour, 45.0, 95.0},
                         {kT0 + 12 * hour + 11, -10.0, 5.0}, {kT0 + 12 * hour + 11, 25.0, 60.0},
                         {kT0 + 30 * hour, 25.0, 60.0}, {kT0 + 31 * hour, 30.0, 20.0}});
        // Captures runs by reference. It is declared before single and so destroyed after it,
        // which keeps the reference valid.
        single.setTemperatureProfile([&runs](qint64 ms) { return runs.temperatureAt(ms); });
        single.setHumidityProfile([&runs](qint64 ms) { return runs.humidityAt(ms); });
        Mission m;
        m.rate = seconds ? 20 : 1;
        m.seconds = seconds;
        m.delay = 3;
        m.control = control;
        m.tempEnable = 0x03;
        m.humEnable = 0x03;
        // Only the high bytes are stored: 0 °C gives 0x52 and 40 °C gives 0xA2.
        m.thresholds = bytes({Ds1922Chip::celsiusToRaw(Model::DS1923, 0.0) >> 8,
                              Ds1922Chip::celsiusToRaw(Model::DS1923, 40.0) >> 8,
                              Ds1922Chip::humidityToRaw(10.0) >> 8, Ds1922Chip::humidityToRaw(90.0) >> 8});
        start(runs, m);
        start(single, m);
        // Looks during the flat start, at the peak and near the end. In the alarm row the
        // temperature gets to 40 °C after about 8 h 12 min; from there some 4460 samples at 20 s
        // wrap the log of 4096 entries.
        for (qint64 step : {4 * hour, 9 * hour + 17, 33 * hour + 999}) {
            m_clock.setMSecsSinceEpoch(kT0 + step);
            QCOMPARE(runs.waitingForAlarm(), single.waitingForAlarm());
            QCOMPARE(runs.missionSamples(), single.missionSamples());
            // Takes in the noise in the humidity codes too, so equal samples have to get equal
            // noise however they were caught up.
            QCOMPARE(runs.memory(0, 0x3000), single.memory(0, 0x3000));
            QCOMPARE(runs.nextWakeMsecs(), single.nextWakeMsecs());
        }
        QVERIFY(runs.missionSamples() > 0);
        const auto &a = runs.samples();
        const auto &b = single.samples();
        QCOMPARE(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i) {
            if (a[i].index != b[i].index || a[i].msecs != b[i].msecs || a[i].temperature != b[i].temperature
                || a[i].humidity != b[i].humidity || a[i].rtcMsecs != b[i].rtcMsecs)
                QFAIL(qPrintable(QStringLiteral("entry %1 differs").arg(i)));
        }
    }

    // A bus description whose mission began long ago, or whose chip has waited for an alarm
    // since, loads in bounded time and memory; what the wake-ups leave is there.
    void missionFromLongAgoLoads_data()
    {
        QTest::addColumn<qint64>("origin"); // logStartRtcMs and firstWakeRtcMs (-1: ten years ago)
        QTest::addColumn<bool>("waiting");
        QTest::newRow("ten years") << qint64(-1) << false;
        QTest::newRow("far past") << qint64(-4000000000000000LL) << false;
        QTest::newRow("far past, waiting for an alarm") << qint64(-4000000000000000LL) << true;
    }
    void missionFromLongAgoLoads()
    {
        QFETCH(qint64, origin);
        QFETCH(bool, waiting);
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1923);
        chip.setRtc(utc(2024, 3, 10, 10, 0, 0));
        Mission m;
        m.rate = 1;
        m.seconds = true;
        // Ten hours of delay, so the mission has not sampled yet when it is saved below.
        m.delay = 600;
        m.control = waiting ? 0x3F : 0x1F; // both channels, 16-bit, rollover (start upon alarm)
        m.tempEnable = 0x02;
        m.thresholds = bytes({0x00, Ds1922Chip::celsiusToRaw(Model::DS1923, 40.0) >> 8, 0x00, 0xFF});
        start(chip, m);
        const qint64 reading = bcdReading(utc(2024, 3, 10, 10, 0, 0));
        // The chip's own clock reading is the reference, as the stored times are clock readings
        // too.
        const qint64 first = origin != -1 ? origin : reading - 10 * 365 * 1440 * kMinuteMs;
        // Moves the mission into the past while keeping the 600 minutes between start and first
        // wake-up. The numbers pass through JSON as doubles, which hold whole numbers of this size
        // exactly.
        QJsonObject description = withMission(saved(chip),
                                              {{QStringLiteral("startRtcMs"), double(first - 600 * kMinuteMs)},
                                               {QStringLiteral("firstWakeRtcMs"), double(first)},
                                               {QStringLiteral("logStartRtcMs"), double(first)}});
        description.insert(QStringLiteral("profile"),
                           QJsonObject{{QStringLiteral("celsius"), 25.0}, {QStringLiteral("humidity"), 50.0}});

        QString error;
        const auto loaded = made<Ds1922Chip>(description, &error);
        QVERIFY2(loaded, qPrintable(error));
        // One sample a second, plus the one at the first instant. Ten years of 365 days give
        // 315360001.
        const qint64 due = (reading - first) / 1000 + 1;
        QCOMPARE(loaded->waitingForAlarm(), waiting);
        // The counter has 24 bits and wraps: 315360001 reads as 0xCC0301.
        QCOMPARE(u24(*loaded, 0x223), uint32_t(due & 0xFFFFFF));
        const uint16_t t = Ds1922Chip::celsiusToRaw(Model::DS1923, 25.0);
        QCOMPARE(loaded->memory(0x20C, 2), bytes({t & 0xFF, t >> 8}));
        // At a steady 25 °C the high alarm at 40 °C never comes. The wake-ups are counted, but
        // nothing is logged.
        if (waiting) {
            QCOMPARE(loaded->missionSamples(), qint64(0));
            QCOMPARE(u24(*loaded, 0x220), 0u);
            QVERIFY(loaded->samples().isEmpty());
        } else {
            QCOMPARE(loaded->missionSamples(), due);
            QCOMPARE(u24(*loaded, 0x220), uint32_t(due & 0xFFFFFF));
            const auto &s = loaded->samples();
            // The list of samples is bounded, so it need not start at index 0; the last entry
            // still carries its true index.
            QVERIFY(s.size() <= (1 << 17));
            QCOMPARE(s.last().index, due - 1);
            QCOMPARE(s.last().temperature, t);
            const int slot = int((due - 1) % 2048);
            QCOMPARE(loaded->memory(0x1000 + 2 * slot, 2), bytes({t >> 8, t & 0xFF}));
            QCOMPARE(loaded->memory(0x2000 + 2 * slot, 2), bytes({s.last().humidity >> 8, s.last().humidity & 0xFF}));
            QCOMPARE(loaded->memory(0x20E, 2), bytes({s.last().humidity & 0xFF, s.last().humidity >> 8}));
            // Masks the noise nibble before comparing with the converted value.
            QCOMPARE(s.last().humidity & 0xFFF0, Ds1922Chip::humidityToRaw(50.0));
        }
        QVERIFY(sameWhenRemade(*loaded, 0x3000));
    }

    void sampleCollidesWithRead()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922L);
        Mission m;
        start(chip, m);
        const QByteArray head = bytes({0x69, 0x00, 0x02});
        // One millisecond before the conversion of the second sample ends, which takes 600 ms
        // here.
        m_clock.setMSecsSinceEpoch(kT0 + kMinuteMs + 599);
        QCOMPARE(exchange(chip, head + blank() + ones(34)).mid(11), ones(34));
        QCOMPARE(copy(chip, 0x000, QByteArray(32, '\x33')), uint8_t(0xFF)); // refused while converting
        m_clock.setMSecsSinceEpoch(kT0 + kMinuteMs + 600);
        const QByteArray line = exchange(chip, head + blank() + ones(34));
        // At exactly 600 ms the same read works again, with a valid CRC at 11 + 32 = 43.
        QCOMPARE(line.mid(43, 2), expectedCrc(head + line.mid(11, 32)));
        QCOMPARE(u24(chip, 0x220), 2u);
    }

    void alarmsOnlyWhereEnabled_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("tempEnable");
        QTest::addColumn<int>("humEnable");
        QTest::addColumn<int>("status");
        // Flags in the low nibble: 1 temperature low, 2 temperature high, 4 humidity low, 8
        // humidity high. High temperature and low humidity give 2 + 4, on top of the fixed 0x70.
        QTest::newRow("DS1923 temp high, humidity low enabled") << int(Model::DS1923) << 0x02 << 0x01 << 0x76;
        QTest::newRow("DS1923 all enabled") << int(Model::DS1923) << 0x03 << 0x03 << 0x7F;
        QTest::newRow("DS1923 none enabled") << int(Model::DS1923) << 0x00 << 0x00 << 0x70;
        QTest::newRow("DS1922L no humidity flags") << int(Model::DS1922L) << 0x03 << 0x03 << 0x73;
    }
    void alarmsOnlyWhereEnabled()
    {
        QFETCH(int, model);
        QFETCH(int, tempEnable);
        QFETCH(int, humEnable);
        QFETCH(int, status);
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model(model));
        // Entry 0 cold and dry, entry 1 hot and humid, then in range.
        chip.setTemperatureProfile([](qint64 ms) {
            const qint64 k = (ms - kT0) / kMinuteMs;
            return k == 0 ? 5.0 : k == 1 ? 40.0 : 20.0;
        });
        chip.setHumidityProfile([](qint64 ms) {
            const qint64 k = (ms - kT0) / kMinuteMs;
            return k == 0 ? 10.0 : k == 1 ? 90.0 : 50.0;
        });
        Mission m;
        // A DS1922 refuses to start with the humidity channel switched on.
        m.control = Ds1922Chip::hasHumiditySensor(Model(model)) ? 0x03 : 0x01;
        m.tempEnable = tempEnable;
        m.humEnable = humEnable;
        // Thresholds are high bytes: 10 and 30 °C; 20 and 80 %RH.
        m.thresholds = bytes({Ds1922Chip::celsiusToRaw(Model(model), 10.0) >> 8,
                              Ds1922Chip::celsiusToRaw(Model(model), 30.0) >> 8,
                              Ds1922Chip::humidityToRaw(20.0) >> 8, Ds1922Chip::humidityToRaw(80.0) >> 8});
        start(chip, m);
        m_clock.advanceMs(30 * 1000);
        // Only entry 0 exists so far, so only the low flags (mask 0x05) can be set, and of these
        // the enabled ones.
        QCOMPARE(chip.peek(0x214) & 0x0F, status & 0x05 & (tempEnable | humEnable << 2));
        m_clock.advanceMs(3 * kMinuteMs);
        QCOMPARE(u24(chip, 0x220), 4u);
        // Entries 2 and 3 are back in range; the flags set by entries 0 and 1 stay.
        QCOMPARE(int(chip.peek(0x214)), status);
    }

    void startUponAlarm()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922L);
        chip.setTemperatureProfile([](qint64 ms) { return ms >= kT0 + 10 * kMinuteMs ? 35.0 : 20.0; });
        Mission m;
        m.delay = 2;
        m.control = 0x21; // SUTA, temperature
        m.tempEnable = 0x02;
        m.thresholds = bytes({0x00, Ds1922Chip::celsiusToRaw(Model::DS1922L, 30.0) >> 8, 0, 0xFF});
        start(chip, m);
        QCOMPARE(chip.peek(0x215), uint8_t(0xD2)); // WFTA, MIP
        m_clock.setMSecsSinceEpoch(kT0 + 9 * kMinuteMs + 30000);
        QVERIFY(chip.waitingForAlarm());
        QCOMPARE(u24(chip, 0x223), 8u); // wake-ups 10:02 .. 10:09
        QCOMPARE(u24(chip, 0x220), 0u);
        QCOMPARE(chip.memory(0x219, 6), QByteArray(6, '\0'));
        QCOMPARE(chip.peek(0x214) & 0x03, 0);

        m_clock.setMSecsSinceEpoch(kT0 + 10 * kMinuteMs + 1000);
        QVERIFY(!chip.waitingForAlarm());
        QCOMPARE(chip.peek(0x215), uint8_t(0xC2));
        QCOMPARE(u24(chip, 0x220), 0u); // the alarm sample is entry 0, not counted
        QCOMPARE(chip.missionSamples(), 1);
        QVERIFY(chip.memory(0x219, 6) != QByteArray(6, '\0')); // the stamp: the alarm sample's time
        QCOMPARE(u24(chip, 0x223), 9u);
        QCOMPARE(chip.peek(0x214) & 0x03, 0x02);
        QCOMPARE(chip.peek(0x1000), uint8_t(Ds1922Chip::celsiusToRaw(Model::DS1922L, 35.0) >> 8));
        QCOMPARE(chip.samples().first().msecs, kT0 + 10 * kMinuteMs);
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(samples after an alarm start)")));
        m_clock.setMSecsSinceEpoch(kT0 + 12 * kMinuteMs + 1000);
        QCOMPARE(u24(chip, 0x220), 2u);
        QCOMPARE(u24(chip, 0x223), 11u);
        // Later samples follow at entries 1, 2, one rate apart.
        QCOMPARE(chip.samples().size(), 3);
        QCOMPARE(chip.samples().at(2).index, 2);
        QCOMPARE(chip.samples().at(2).msecs, kT0 + 12 * kMinuteMs);
    }

    void forcedConversion()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1923);
        chip.setTemperature(25.0);
        chip.setHumidity(50.0);
        setRegisters(chip, 0x212, bytes({0x01}));
        // Needs the oscillator switched on above; without it this command hangs the chip, see
        // oscillatorOffHangs().
        exchange(chip, bytes({0x55, 0xFF}));
        QVERIFY(chip.busy());
        const QByteArray head = bytes({0x69, 0x0C, 0x02});
        QCOMPARE(exchange(chip, head + blank() + ones(4)).mid(11), ones(4));
        // The conversion takes 666 ms on this chip: busy at 665, done at 666.
        m_clock.advanceMs(665);
        QVERIFY(chip.busy());
        m_clock.advanceMs(1);
        QVERIFY(!chip.busy());
        const QByteArray latest = exchange(chip, head + blank() + ones(4)).mid(11);
        const uint16_t rh = Ds1922Chip::humidityToRaw(50.0);
        QCOMPARE(latest.left(2), bytes({0x00, 0x84}));
        QCOMPARE(at(latest, 2) & 0xF0, rh & 0xF0);
        QVERIFY(at(latest, 2) & 0x0F);
        QCOMPARE(at(latest, 3), uint8_t(rh >> 8));
        // A forced conversion counts in the device counter but not in the mission counter.
        QCOMPARE(u24(chip, 0x223), 1u);
        QCOMPARE(u24(chip, 0x220), 0u);

        // Without the busy emulation a read right after a conversion succeeds.
        chip.setConversionBusy(false);
        exchange(chip, bytes({0x55, 0xFF}));
        // 20 bytes from 0x20C reach the page end at 0x21F, so the CRC follows at 11 + 20 = 31.
        const QByteArray line = exchange(chip, head + blank() + ones(20 + 2));
        QCOMPARE(line.mid(31, 2), expectedCrc(head + line.mid(11, 20)));
        QCOMPARE(u24(chip, 0x223), 2u);
    }

    void oscillatorOffHangs()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922T);
        QVERIFY(!chip.oscillatorRunning());
        // A start with the oscillator off: MIP, but no samples ever.
        command(chip, 0x96);
        setRegisters(chip, 0x206, bytes({1, 0}));
        setRegisters(chip, 0x213, bytes({0xC1}));
        QCOMPARE(command(chip, 0xCC), uint8_t(0xC2));
        m_clock.advanceMs(30 * kMinuteMs);
        QCOMPARE(chip.missionSamples(), qint64(0));
        QCOMPARE(u24(chip, 0x223), 0u);
        QVERIFY(traceHas(chip, QStringLiteral("ASSUMED(start without oscillator)")));
        command(chip, 0x33);

        exchange(chip, bytes({0x55, 0xFF}));
        QVERIFY(chip.hung());
        QCOMPARE(exchange(chip, bytes({0x69, 0x00, 0x02}) + blank() + ones(8)).mid(11), ones(8));
        QCOMPARE(exchange(chip, bytes({0xAA}) + ones(4)).mid(1), ones(4));
        // An hour later the chip still gives only ones: time alone does not end the hang.
        m_clock.advanceMs(3600 * 1000);
        QCOMPARE(exchange(chip, bytes({0x69, 0x00, 0x00}) + blank() + ones(8)).mid(11), ones(8));

        QJsonObject state = chip.saveState();
        state.insert(QStringLiteral("rom"), romText(chip.rom()));
        QString error;
        std::unique_ptr<Ds1922Chip> copy(Ds1922Chip::create(state, &error));
        QVERIFY2(copy, qPrintable(error));
        // The hang is part of the saved state and is still there after loading.
        QVERIFY(copy->hung());
    }

    void rtcBcd_data()
    {
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QByteArray>("expected");
        // The bytes are seconds, minutes, hours, date, month and year in BCD. Bit 7 of the month
        // is the century: December 99 rolls to 0x81, January with the bit set.
        QTest::newRow("24 h, century rolls")
            << bytes({0x59, 0x59, 0x23, 0x31, 0x12, 0x99}) << 1 << bytes({0x00, 0x00, 0x00, 0x01, 0x81, 0x00});
        QTest::newRow("century bit back to 0")
            << bytes({0x58, 0x59, 0x23, 0x31, 0x92, 0x99}) << 2 << bytes({0x00, 0x00, 0x00, 0x01, 0x01, 0x00});
        // In 12-hour mode the hour has 0x40 set and 0x20 for PM. So 0x71 is 11 PM and 0x52 is 12
        // AM; the date moves on to the leap day, 29 February 2024.
        QTest::newRow("12 h, 11 PM to 12 AM")
            << bytes({0x59, 0x59, 0x71, 0x28, 0x02, 0x24}) << 1 << bytes({0x00, 0x00, 0x52, 0x29, 0x02, 0x24});
        QTest::newRow("12 h, 11 AM to 12 PM")
            << bytes({0x59, 0x59, 0x51, 0x28, 0x02, 0x23}) << 1 << bytes({0x00, 0x00, 0x72, 0x28, 0x02, 0x23});
        QTest::newRow("no leap day in 2023")
            << bytes({0x00, 0x00, 0x12, 0x28, 0x02, 0x23}) << 86400 << bytes({0x00, 0x00, 0x12, 0x01, 0x03, 0x23});
    }
    void rtcBcd()
    {
        QFETCH(QByteArray, set);
        QFETCH(int, seconds);
        QFETCH(QByteArray, expected);
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922L);
        // Clock and oscillator in one page write, as a driver programs them.
        QCOMPARE(setRegisters(chip, 0x200, set + chip.memory(0x206, 12) + bytes({0x01})), uint8_t(0x55));
        QVERIFY(chip.oscillatorRunning());
        QCOMPARE(chip.memory(0x200, 6), set);
        m_clock.advanceMs(seconds * 1000LL);
        QCOMPARE(chip.memory(0x200, 6), expected);
        // The oscillator bit stops the clock.
        setRegisters(chip, 0x212, bytes({0x00}));
        m_clock.advanceMs(5000);
        QCOMPARE(chip.memory(0x200, 6), expected);
    }

    void stateSurvivesSaveAndLoad()
    {
        const Rom rom = Ds1922Chip::makeRom(0x4242);
        Ds1922Chip chip(rom, Model::DS1923);
        chip.setProfile({{kT0, 10.0, 20.0}, {kT0 + 600 * kMinuteMs, 30.0, 80.0}});
        chip.setRtc(utc(2024, 5, 1, 8, 0, 0), true);
        chip.setPasswords("readpass", "fullpass", false);
        Mission m;
        m.rate = 2;
        m.delay = 3;
        m.control = 0x1F;
        start(chip, m);
        // The delay of 3 minutes leaves the chip idle here; during a conversion the copy would be
        // refused.
        copy(chip, 0x080, QByteArray("comment") + QByteArray(25, '\0'));
        m_clock.advanceMs(30 * kMinuteMs);

        QJsonObject description = saved(chip);
        QString error;
        const auto copyChip = made<Ds1922Chip>(description, &error);
        QVERIFY2(copyChip, qPrintable(error));
        QCOMPARE(copyChip->model(), QStringLiteral("DS1923"));

        // Both chips go on from here by themselves on the same clock; the copy has to catch up to
        // the same samples and counters.
        m_clock.advanceMs(500 * kMinuteMs + 7000);
        QCOMPARE(copyChip->memory(0, 0x3000), chip.memory(0, 0x3000));
        QCOMPARE(copyChip->missionSamples(), chip.missionSamples());
        QVERIFY(copyChip->missionRunning());
        QVERIFY(copyChip->twelveHourMode());
        description.insert(QStringLiteral("rom"), QStringLiteral("21 2B C5 FB 00 20 3B D6"));
        QVERIFY(!made<Ds1922Chip>(description, &error));
        QVERIFY(!error.isEmpty());
        QJsonObject broken = chip.saveState();
        // A memory text much too short for the chip has to be refused, not filled up.
        broken.insert(QStringLiteral("memory"), QStringLiteral("00ff"));
        QVERIFY(!made<Ds1922Chip>(broken, &error));
    }

    void passwordsSurviveSaveAndLoad()
    {
        Ds1922Chip chip(Ds1922Chip::makeRom(), Model::DS1922F);
        chip.setPasswords("readpass", "fullpass", true);
        QString error;
        std::unique_ptr<Ds1922Chip> copyChip(Ds1922Chip::create(chip.saveState(), &error));
        QVERIFY2(copyChip, qPrintable(error));
        // Loading keeps the two passwords apart and checking switched on: the read password still
        // cannot copy.
        QCOMPARE(copy(*copyChip, 0x000, QByteArray(32, '\x22'), QByteArray("readpass")), uint8_t(0xFF));
        QCOMPARE(copy(*copyChip, 0x000, QByteArray(32, '\x22'), QByteArray("fullpass")), uint8_t(0x55));
    }

    void handWrittenDescription()
    {
        QString error;
        const auto chip = made<Ds1922Chip>(handWritten(QStringLiteral("DS1922E"), QStringLiteral("2024-07-01T12:34:56")),
                                           &error);
        QVERIFY2(chip, qPrintable(error));
        QCOMPARE(chip->chipModel(), Model::DS1922E);
        QCOMPARE(chip->peek(0x226), uint8_t(0x80));
        QVERIFY(chip->oscillatorRunning());
        // The described time in BCD, seconds first; the clock has not advanced since loading.
        QCOMPARE(chip->memory(0x200, 6), bytes({0x56, 0x34, 0x12, 0x01, 0x07, 0x24}));
        QCOMPARE(chip->peek(0x212), uint8_t(0x01));
    }
};

// Runs the tests without a GUI application. The moc file has to be included after the class,
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestDs1922Chip)
#include "tst_ds1922chip.moc"
