/*
 * Plays the bus master against an emulated 1-Wire bus, slot by slot and byte by byte, and checks
 * what comes back on the line. Tests of the ROM commands follow one path: build a local Bus, put
 * devices on it, call reset(), send a ROM command, then compare the bytes read with the counters
 * an EchoChip keeps. The reset has to come first, because devices take a byte as a ROM command
 * only after it. Nothing is shared between the tests.
 */
#include "echochip.h"

#include "onewire/emulator/bus.h"
#include "onewire/emulator/device.h"

#include <QtTest>

using namespace onewire::emu;

namespace {

// The last 0x00 only holds the place of the CRC, which withCrc() works out from the seven bytes
// before it.
Rom rom(uint8_t family, uint8_t serial)
{
    return withCrc({family, serial, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
}

// Sends Match ROM (0x55) and the eight ROM bytes, family code first. The caller must have reset
// the bus just before.
void matchRom(Bus &bus, const Rom &r)
{
    bus.touchByte(0x55);
    for (uint8_t b : r)
        bus.touchByte(b);
}

} // namespace

class TestRomBus : public QObject
{
    Q_OBJECT

private slots:
    void romHelpers()
    {
        // Catalogue CRC-8 vectors of 1-Wire ROM codes.
        Rom r{};
        // Fourteen digits, spaces allowed, leave out the CRC, so parseRom() computes the eighth
        // byte.
        QVERIFY(parseRom(QStringLiteral("21 2B C5 FB 00 20 3B"), &r));
        QCOMPARE(r[7], uint8_t(0xD6));
        QVERIFY(parseRom(QStringLiteral("21123456789A00"), &r));
        QCOMPARE(r[7], uint8_t(0x43));
        QVERIFY(parseRom(QStringLiteral("021CB80100000000"), &r));
        QCOMPARE(r[7], uint8_t(0x00)); // 16 digits are taken as they stand
        QCOMPARE(romText(r), QStringLiteral("021CB80100000000"));
        QVERIFY(!parseRom(QStringLiteral("021CB8010000000"), &r));
        // "+F" would pass as a hex number in a lenient conversion, so each character has to be a
        // digit.
        QVERIFY(!parseRom(QStringLiteral("021CB801000000+F"), &r));
        QVERIFY(!parseRom(QString(), &r));
    }

    void readRomOfSingleDevice()
    {
        Bus bus;
        const Rom r = rom(0x21, 0x5A);
        bus.addRomDevice(r);
        QCOMPARE(bus.reset(), 1);
        bus.touchByte(0x33);
        // A read is a write of 0xFF: the master releases the line in each slot and the device
        // pulls it low for its zeros.
        for (uint8_t expected : r)
            QCOMPARE(bus.touchByte(0xFF), int(expected));
        // A ROM-only device has no function layer.
        QCOMPARE(bus.touchByte(0xFF), 0xFF);
    }

    void readRomCollidesWiredAnd()
    {
        Bus bus;
        const Rom a = rom(0x21, 0x0F), b = rom(0x41, 0xF0);
        bus.addRomDevice(a);
        bus.addRomDevice(b);
        bus.reset();
        bus.touchByte(0x33);
        // A zero from either device wins on the shared line. The family bytes give 0x21 & 0x41 =
        // 0x01, the next bytes 0x0F & 0xF0 = 0x00.
        for (size_t i = 0; i < 8; ++i)
            QCOMPARE(bus.touchByte(0xFF), int(a[i] & b[i]));
    }

    void matchRomSelectsOneDevice()
    {
        Bus bus;
        auto a = std::make_shared<EchoChip>(rom(0x21, 1));
        auto b = std::make_shared<EchoChip>(rom(0x21, 2));
        bus.attach(a);
        bus.attach(b);
        bus.reset();
        matchRom(bus, b->rom());
        QCOMPARE(a->begins, 0);
        QCOMPARE(b->begins, 1);
        QCOMPARE(bus.touchByte(0x3C), 0x3C);
        // The chip answers a read with the complement of the last byte it took: 0x3C gives 0xC3.
        // The answer itself is recorded as received too.
        QCOMPARE(bus.touchByte(0xFF), 0xC3);
        QCOMPARE(b->received, (QVector<uint8_t>{0x3C, 0xC3}));
        QVERIFY(a->received.isEmpty());
        QCOMPARE(a->resets, 1);
    }

    void unmatchedOrUnknownReadsOnes_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("match other ROM") << 0x55;
        QTest::newRow("unknown command") << 0x12;
        QTest::newRow("resume unsupported") << 0xA5;
    }
    void unmatchedOrUnknownReadsOnes()
    {
        QFETCH(int, command);
        Bus bus;
        auto chip = std::make_shared<EchoChip>(rom(0x21, 1));
        bus.attach(chip);
        bus.reset();
        if (command == 0x55) {
            matchRom(bus, rom(0x21, 9));
        } else {
            bus.touchByte(static_cast<uint8_t>(command));
        }
        QCOMPARE(bus.touchByte(0x00), 0x00);
        // A selected chip would also answer 0xFF after 0x00, so the proof that it stayed out is in
        // begins and received.
        QCOMPARE(bus.touchByte(0xFF), 0xFF);
        QCOMPARE(chip->begins, 0);
        QVERIFY(chip->received.isEmpty());
        // The next reset brings it back.
        bus.reset();
        bus.touchByte(0xCC);
        QCOMPARE(chip->begins, 1);
    }

    void resumeAfterMatchOnly()
    {
        Bus bus;
        auto a = std::make_shared<EchoChip>(rom(0x41, 1), true);
        auto b = std::make_shared<EchoChip>(rom(0x41, 2), true);
        bus.attach(a);
        bus.attach(b);
        bus.reset();
        matchRom(bus, a->rom());
        bus.reset();
        bus.touchByte(0xA5);
        // One start came from Match ROM and one from Resume (0xA5).
        QCOMPARE(a->begins, 2);
        QCOMPARE(b->begins, 0);
        // Selecting the other device clears the first one's resume flag.
        bus.reset();
        matchRom(bus, b->rom());
        bus.reset();
        bus.touchByte(0xA5);
        QCOMPARE(a->begins, 2);
        QCOMPARE(b->begins, 2);
    }

    void searchTripletsAndSelection()
    {
        Bus bus;
        auto a = std::make_shared<EchoChip>(rom(0x21, 0x01)); // family 21: bit 0 = 1
        auto b = std::make_shared<EchoChip>(rom(0x41, 0x01)); // family 41: bit 0 = 1
        bus.attach(a);
        bus.attach(b);
        bus.reset();
        bus.touchByte(0xF0);
        // Bits 0-4 of 0x21 = 1,0,0,0,0 and of 0x41 = 1,0,0,0,0; bit 5: 1 vs 0, a discrepancy.
        for (int i = 0; i < 5; ++i) {
            const int expected = (0x21 >> i) & 1;
            // Each ROM bit takes three slots: the bit, its complement, then the direction the
            // master writes. Devices whose bit differs from that direction drop out until the next
            // reset.
            QCOMPARE(bus.touchBit(1), expected);
            QCOMPARE(bus.touchBit(1), expected ^ 1);
            bus.touchBit(expected);
        }
        // One device sends 1,0 and the other 0,1, so the line reads 0,0.
        QCOMPARE(bus.touchBit(1), 0);
        QCOMPARE(bus.touchBit(1), 0);
        bus.touchBit(1); // take 0x21's branch
        for (int i = 6; i < 64; ++i) {
            // Only a is left, so its own bits come back unmixed; i = 13 is bit 5 of byte 1.
            const int bit = (a->rom()[size_t(i / 8)] >> (i % 8)) & 1;
            QCOMPARE(bus.touchBit(1), bit);
            QCOMPARE(bus.touchBit(1), bit ^ 1);
            bus.touchBit(bit);
        }
        // A completed search leaves the device it found selected, as Match ROM would.
        QCOMPARE(a->begins, 1);
        QCOMPARE(b->begins, 0);
        QCOMPARE(bus.traceLines().filter(QStringLiteral("search ")),
                 QStringList{QStringLiteral("search ") + romText(a->rom())});
    }
};

QTEST_GUILESS_MAIN(TestRomBus)
#include "tst_rombus.moc"
