/*
 * Checks three CRC routines against known values and against the residue left when a checksum is
 * run through its own CRC. Hex strings become byte arrays, and a pointer helper hands them to the
 * routines with their length. The residue cases append the checksum in transmission order, so they
 * also pin the byte order.
 */
#include "foundation/core/crc.h"

#include <QtTest>

namespace {
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }
// The pointer borrows the array's buffer, so the array must outlive the call and stay unmodified
// during it.
const uint8_t *u8(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }
} // namespace

class TestCrc : public QObject
{
    Q_OBJECT
private slots:
    // Check values of the CRC catalogue over "123456789".
    void catalogueCheckValues()
    {
        const QByteArray check("123456789");
        QCOMPARE(crc::crc8Maxim(u8(check), check.size()), uint8_t(0xA1));
        QCOMPARE(crc::crc16Arc(u8(check), check.size()), uint16_t(0xBB3D));
        QCOMPARE(crc::crc16Modbus(u8(check), check.size()), uint16_t(0x4B37));
    }

    void romCrc8_data()
    {
        QTest::addColumn<QByteArray>("rom7");
        QTest::addColumn<int>("crc");
        QTest::newRow("DS1921Z datasheet") << hex("212BC5FB00203B") << 0xD6;
        QTest::newRow("example serial") << hex("21123456789A00") << 0x43;
        QTest::newRow("DS2401 datasheet") << hex("021CB801000000") << 0xA2;
    }
    void romCrc8()
    {
        QFETCH(QByteArray, rom7);
        QFETCH(int, crc);
        QCOMPARE(int(crc::crc8Maxim(u8(rom7), rom7.size())), crc);
        QByteArray full = rom7 + char(crc);
        // With its own CRC appended, the data leaves the register at 0, so a receiver can check
        // all eight bytes in one pass.
        QCOMPARE(int(crc::crc8Maxim(u8(full), full.size())), 0);
    }

    // 1-Wire frames: the chips send ~CRC low byte first.
    void oneWireFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("wire");
        // The wire bytes 4B 88 are the inverted CRC 0x884B, so the CRC itself is 0x77B4.
        QTest::newRow("read scratchpad style") << hex("6609DDFFFFFFFFFFFFFFFF") << hex("4B88");
        QTest::newRow("battery") << hex("660133") << hex("5E65");
        QTest::newRow("read log") << hex("660A9601FFFFFFFFFFFFFFFF") << hex("FCD9");
        QTest::newRow("absent device page") << QByteArray(32, char(0xFF)) << hex("FE5B");
    }
    void oneWireFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, wire);
        // The operand of ~ is promoted to int, so the cast is needed to drop the set upper bits.
        const uint16_t sent = static_cast<uint16_t>(~crc::crc16Arc(u8(frame), frame.size()));
        QCOMPARE(uint8_t(sent & 0xFF), uint8_t(wire[0]));
        QCOMPARE(uint8_t(sent >> 8), uint8_t(wire[1]));
        // Over the frame and the two received bytes the register is left at 0xB001.
        const QByteArray all = frame + wire;
        QCOMPARE(crc::crc16Arc(u8(all), all.size()), uint16_t(0xB001));
    }

    void modbusTrailerMakesZero()
    {
        QByteArray data("settings payload");
        const uint16_t c = crc::crc16Modbus(u8(data), data.size());
        // The low byte must go first; with two different bytes swapped, the remainder would not be
        // zero.
        data.append(char(c & 0xFF)).append(char(c >> 8));
        QCOMPARE(crc::crc16Modbus(u8(data), data.size()), uint16_t(0));
    }
};

QTEST_GUILESS_MAIN(TestCrc)
#include "tst_crc.moc"
