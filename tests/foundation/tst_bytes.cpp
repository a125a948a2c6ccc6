/*
 * Checks the byte-level helpers: BCD, bit access, word building and splitting, double-to-int
 * conversion, Windows-1251 text and clipped copying. The class holds no state, so no slot depends
 * on another having run. Table-driven cases come in pairs: a slot ending in _data fills rows, and
 * the slot with the plain name runs once per row and reads it with QFETCH. Two small builders make
 * the input vectors, and the code page table is the reference for both decoding and encoding.
 */
#include "foundation/bytes.h"

#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Takes ints so that cases can list values above 0x7F without a cast at each one; the low eight
// bits of each are kept, in the order given.
ByteVector bytes(std::initializer_list<int> list)
{
    ByteVector v;
    for (int b : list)
        v.append(static_cast<unsigned char>(b));
    return v;
}

// The count comes first and the byte second: filled(29, 0xFF) is 29 bytes of 0xFF, used to pad a
// short text to a 32-byte area.
ByteVector filled(int size, unsigned char value)
{
    return ByteVector(size, value);
}

// Windows-1251, code points of 0x80..0xFF from the published code page; 0 marks 0x98, which the
// code page leaves undefined.
const ushort kCp1251Upper[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0 А..З
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0 а..з
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

} // namespace

class TestBytes : public QObject
{
    Q_OBJECT
private slots:
    void bcd_data()
    {
        // Column names and types are a contract with bcd(): QFETCH looks a value up by name and
        // aborts the run if the type differs.
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("bin");
        QTest::newRow("0x00") << 0x00 << 0;
        QTest::newRow("0x07") << 0x07 << 7;
        QTest::newRow("0x59") << 0x59 << 59;
        QTest::newRow("0x99") << 0x99 << 99;
        // Nibbles above 9 are not rejected but weighted like digits: 0x1A gives 1 * 10 + 10 = 20,
        // and 0xFF gives 15 * 10 + 15 = 165.
        QTest::newRow("0x1A not BCD") << 0x1A << 20;
        QTest::newRow("0xFF not BCD") << 0xFF << 165;
    }
    void bcd()
    {
        QFETCH(int, byte);
        QFETCH(int, bin);
        QCOMPARE(bcdToBin(static_cast<unsigned char>(byte)), bin);
    }

    void binToBcdCases_data()
    {
        QTest::addColumn<int>("bin");
        QTest::addColumn<int>("bcd");
        QTest::newRow("7") << 7 << 0x07;
        QTest::newRow("59") << 59 << 0x59;
        QTest::newRow("99") << 99 << 0x99;
        // The last two decimal digits survive: 123 has tens 123 % 100 / 10 = 2 and units 3, hence
        // 0x23. INT_MAX, 2147483647, ends in 47 and gives 0x47.
        QTest::newRow("123 drops hundreds") << 123 << 0x23;
        QTest::newRow("INT_MAX") << INT_MAX << 0x47;
    }
    void binToBcdCases()
    {
        QFETCH(int, bin);
        QFETCH(int, bcd);
        QCOMPARE(binToBcd(bin), bcd);
    }

    void binToBcdNegativeIsDefined()
    {
        // -5 % 10 = -5, (-5 % 100) / 10 = 0: the result is the plain -5 bit pattern.
        QCOMPARE(binToBcd(-5), -5);
        // A C++ remainder keeps the sign of the dividend, so the units are -2 and the tens -1.
        // OR-ing -2 with -16 gives -2 again. The INT_MIN call after it only has to complete; its
        // result is not compared.
        QCOMPARE(binToBcd(-12), -2 | (-1 * 16));
        (void)binToBcd(INT_MIN);
    }

    void bits()
    {
        QVERIFY(testBit(0x80, 7));
        QVERIFY(!testBit(0x80, 6));
        QVERIFY(testBit(0x01, 0));
        // An index past bit 7 must read as clear. All eight bits of 0xFF are set, so an index that
        // wrapped modulo 8 would be caught here.
        QVERIFY(!testBit(0xFF, 8));
        QVERIFY(!testBit(0xFF, 31));
        QVERIFY(!testBit(0xFF, 255));
        QCOMPARE(setBit(0x10, false, 4), quint32(0));
        // Bit 31 is the sign bit of an int, so the expected value is shifted as quint32.
        QCOMPARE(setBit(0, true, 31), quint32(1) << 31);
        QCOMPARE(setBit(0xF0F0, true, 0), quint32(0xF0F1));
        QCOMPARE(setBit(0xF0F0, false, 15), quint32(0x70F0));
        // Indexes outside 0..31 leave the value unchanged, because 32 and -1 are not valid shift
        // counts for a 32-bit value.
        QCOMPARE(setBit(0x1234, true, 32), quint32(0x1234));
        QCOMPARE(setBit(0x1234, true, -1), quint32(0x1234));
    }

    void words()
    {
        // The low byte is the first argument: 0x12 * 256 + 0x34 = 0x1234. makeWord24 goes on the
        // same way, with its third argument weighted 65536.
        QCOMPARE(makeWord(0x34, 0x12), 0x1234);
        QCOMPARE(makeWord(0xFF, 0xFF), 65535);
        QCOMPARE(makeWord24(1, 2, 3), 3 * 65536 + 2 * 256 + 1);
        QCOMPARE(makeWord24(0xFF, 0xFF, 0xFF), 0xFFFFFF);
        // The result is masked before comparing because byteOf can return sign bits above the
        // byte: byteOf(-2, 3) is -1, not 0xFF.
        QCOMPARE(byteOf(2 * 256 + 1, 1) & 0xFF, 2);
        QCOMPARE(byteOf(0x12345678, 0) & 0xFF, 0x78);
        QCOMPARE(byteOf(0x12345678, 3) & 0xFF, 0x12);
        QCOMPARE(byteOf(-2, 3), -1);
        QCOMPARE(byteOf(INT_MIN, 3) & 0xFF, 0x80);
        // Beyond the fourth byte only the sign is left, so -1 gives -1 and 5 gives 0. This must
        // hold even for index 200, whose bit position is far wider than an int.
        QCOMPARE(byteOf(-1, 4), -1);
        QCOMPARE(byteOf(5, 200), 0);
    }

    void rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        QTest::addColumn<int>("truncated");
        // Halves round away from zero, 2.5 to 3 and -2.5 to -3, while truncation drops the
        // fraction toward zero.
        QTest::newRow("2.5") << 2.5 << 3 << 2;
        QTest::newRow("-2.5") << -2.5 << -3 << -2;
        QTest::newRow("-0.4") << -0.4 << 0 << 0;
        QTest::newRow("0") << 0.0 << 0 << 0;
        QTest::newRow("2.9") << 2.9 << 3 << 2;
        QTest::newRow("-2.9") << -2.9 << -3 << -2;
        QTest::newRow("2.49") << 2.49 << 2 << 2;
        // Values an int cannot hold saturate at the nearer limit; a plain cast of such a double is
        // undefined in C++.
        QTest::newRow("huge") << 1e300 << INT_MAX << INT_MAX;
        QTest::newRow("-huge") << -1e300 << INT_MIN << INT_MIN;
        // A double holds 2147483647.5 exactly. Truncating it gives INT_MAX by itself, but rounding
        // gives 2147483648, which has to be clamped.
        QTest::newRow("INT_MAX+0.5") << 2147483647.5 << INT_MAX << INT_MAX;
        QTest::newRow("INT_MIN-0.5") << -2147483648.5 << INT_MIN << INT_MIN;
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << INT_MAX << INT_MAX;
        // NaN has no nearer limit, so both conversions give 0.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0 << 0;
    }
    void rounding()
    {
        QFETCH(double, value);
        QFETCH(int, rounded);
        QFETCH(int, truncated);
        QCOMPARE(roundToInt(value), rounded);
        QCOMPARE(doubleToInt(value), truncated);
    }

    void zeroAndConversion()
    {
        // The bound is exclusive on both sides: a magnitude of 1e-8 is already non-zero, 9.9e-9
        // still counts as zero. NaN counts as non-zero.
        QVERIFY(!isZero(1e-8));
        QVERIFY(!isZero(-1e-8));
        QVERIFY(isZero(-9.9e-9));
        QVERIFY(isZero(0.0));
        QVERIFY(!isZero(std::nan("")));
        QCOMPARE(intToDouble(INT_MIN), -2147483648.0);
        QCOMPARE(intToDouble(INT_MAX), 2147483647.0);
    }

    // Every upper code of the code page, both directions.
    void cp1251UpperHalf()
    {
        // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop
        // would not end.
        for (int code = 0x80; code <= 0xFF; ++code) {
            const ushort expected = kCp1251Upper[code - 0x80];
            const QByteArray one(1, char(code));
            const QString decoded = fromCp1251(one);
            QCOMPARE(decoded.size(), 1);
            if (expected == 0) {
                // Undefined in the code page: must not turn into a printable character.
                const QChar c = decoded.at(0);
                QVERIFY2(c.unicode() == 0xFFFD || c.category() == QChar::Other_Control,
                         qPrintable(QString::number(c.unicode(), 16)));
                // There is no character to encode back for this code, so the reverse check is
                // skipped.
                continue;
            }
            QVERIFY2(decoded.at(0).unicode() == expected,
                     qPrintable(QStringLiteral("code %1 gave U+%2").arg(code, 2, 16).arg(decoded.at(0).unicode(), 4, 16)));
            QCOMPARE(toCp1251(QString(QChar(expected))), one);
            QCOMPARE(toCp1251String(QString(QChar(expected))), std::string(1, char(code)));
        }
    }

    void cp1251Named_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("euro") << QString::fromUtf8("€") << QByteArray("\x88");
        QTest::newRow("numero") << QString::fromUtf8("№") << QByteArray("\xB9");
        QTest::newRow("guillemets") << QString::fromUtf8("«»") << QByteArray("\xAB\xBB");
        QTest::newRow("degree plus-minus") << QString::fromUtf8("°±") << QByteArray("\xB0\xB1");
        QTest::newRow("yo") << QString::fromUtf8("Ёё") << QByteArray("\xA8\xB8");
        // The basic alphabet is contiguous, capitals at 0xC0..0xDF and small letters at
        // 0xE0..0xFF. The letter pair in the row above lies outside it, at 0xA8 and 0xB8.
        QTest::newRow("alphabet ends") << QString::fromUtf8("АЯая") << QByteArray("\xC0\xDF\xE0\xFF");
        QTest::newRow("ascii") << QStringLiteral("T=25.0 C") << QByteArray("T=25.0 C");
        // The space after \xE0 also ends the hex escape; a digit placed directly there would be
        // read as part of it.
        QTest::newRow("mixed") << QString::fromUtf8("Ошибка 1") << QByteArray("\xCE\xF8\xE8\xE1\xEA\xE0 1");
    }
    void cp1251Named()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(toCp1251(text), encoded);
        QCOMPARE(fromCp1251(encoded), text);
        const std::string s = toCp1251String(text);
        QCOMPARE(QByteArray(s.data(), int(s.size())), encoded);
        const ByteVector v = toCp1251Bytes(text);
        // The byte vector form carries one extra zero as terminator, which the array and
        // std::string forms do not report in their size.
        QCOMPARE(v.size(), encoded.size() + 1);
        QCOMPARE(v.last(), static_cast<unsigned char>(0));
        for (int i = 0; i < encoded.size(); ++i)
            QCOMPARE(v[i], static_cast<unsigned char>(encoded[i]));
    }

    void cp1251Empty()
    {
        // Empty text gives an empty vector without the terminator, so a caller cannot count on a
        // last byte being there.
        QVERIFY(toCp1251Bytes(QString()).isEmpty());
        QVERIFY(toCp1251Bytes(QStringLiteral("")).isEmpty());
        QVERIFY(toCp1251String(QString()).empty());
        QCOMPARE(toCp1251Bytes(QString::fromUtf8("Да")), bytes({0xC4, 0xE0, 0x00}));
    }

    void cp1251Unrepresentable()
    {
        // Converted as the codec does by default, no crash and one byte per character.
        const QByteArray out = toCp1251(QString::fromUtf8("a中b"));
        // The byte chosen for the middle character is left open; its neighbours must stay in place
        // around it.
        QCOMPARE(out.size(), 3);
        QCOMPARE(out.at(0), 'a');
        QCOMPARE(out.at(2), 'b');
    }

    void textFromDevice_data()
    {
        // The rows fix three rules: text ends at the first zero, the last byte of the area is
        // never text, and an area of nothing but 0xFF is empty.
        QTest::addColumn<ByteVector>("area");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty area") << ByteVector() << QString();
        QTest::newRow("erased") << filled(32, 0xFF) << QString();
        QTest::newRow("leading zero") << (bytes({0x00, 0xC4, 0xE0}) + filled(29, 0xFF)) << QString();
        QTest::newRow("Da") << (bytes({0xC4, 0xE0, 0x00}) + filled(29, 0xFF)) << QString::fromUtf8("Да");
        // 0xFF is also a letter, so leading 0xFF bytes alone do not mean erased; the zero after
        // them makes this a two-letter text.
        QTest::newRow("ya ya") << (bytes({0xFF, 0xFF, 0x00}) + filled(29, 0x41)) << QString::fromUtf8("яя");
        QTest::newRow("zero at the end") << (filled(31, 0xFF) + bytes({0x00})) << QString::fromUtf8("яяяяяяяяяяяяяяяяяяяяяяяяяяяяяяя");
        // Without a zero the last position is still given up, so 32 letters come back as 31. By
        // the same rule a one-byte area yields nothing.
        QTest::newRow("32 letters") << filled(32, 0xC0) << QString(31, QChar(0x0410));
        QTest::newRow("one byte") << bytes({0x41}) << QString();
        QTest::newRow("two bytes") << bytes({0x41, 0x42}) << QStringLiteral("A");
        QTest::newRow("zero in the middle") << bytes({0x41, 0x00, 0x42, 0x43}) << QStringLiteral("A");
    }
    void textFromDevice()
    {
        QFETCH(ByteVector, area);
        QFETCH(QString, text);
        // The leading :: is needed because the slot has the same name and would hide the function
        // under test.
        QCOMPARE(::textFromDevice(area), text);
    }

    void copyIntoCases_data()
    {
        QTest::addColumn<int>("destSize");
        QTest::addColumn<int>("srcSize");
        QTest::addColumn<int>("offset");
        QTest::addColumn<ByteVector>("expected");
        // Source bytes are 10, 11, 12, ...; the destination starts as zeros.
        QTest::newRow("negative offset") << 5 << 10 << -3 << bytes({13, 14, 15, 16, 17});
        // A non-negative offset is a position in the destination; a negative one skips that many
        // source bytes, so -3 starts with 13. What does not fit is dropped, and the destination
        // keeps its size.
        QTest::newRow("offset at end") << 5 << 10 << 5 << bytes({0, 0, 0, 0, 0});
        QTest::newRow("offset past end") << 5 << 10 << 100 << bytes({0, 0, 0, 0, 0});
        QTest::newRow("inside") << 6 << 2 << 2 << bytes({0, 0, 10, 11, 0, 0});
        QTest::newRow("clipped tail") << 5 << 4 << 3 << bytes({0, 0, 0, 10, 11});
        QTest::newRow("skip everything") << 5 << 3 << -3 << bytes({0, 0, 0, 0, 0});
        // INT_MIN has no positive counterpart in an int, and INT_MAX plus a source length
        // overflows, so these rows cover bounds arithmetic at both extremes.
        QTest::newRow("INT_MIN") << 5 << 3 << INT_MIN << bytes({0, 0, 0, 0, 0});
        QTest::newRow("INT_MAX") << 5 << 3 << INT_MAX << bytes({0, 0, 0, 0, 0});
        QTest::newRow("empty destination") << 0 << 3 << 0 << ByteVector();
        QTest::newRow("empty source") << 3 << 0 << 0 << bytes({0, 0, 0});
    }
    void copyIntoCases()
    {
        QFETCH(int, destSize);
        QFETCH(int, srcSize);
        QFETCH(int, offset);
        QFETCH(ByteVector, expected);
        ByteVector dest(destSize, 0);
        ByteVector src;
        for (int i = 0; i < srcSize; ++i)
            src.append(static_cast<unsigned char>(10 + i));
        copyInto(dest, src, offset);
        QCOMPARE(dest, expected);
    }

    void copyIntoDetachesSharedCopy()
    {
        ByteVector dest(4, 0);
        // This copy is taken before the write and must keep its zeros, even if both vectors share
        // one buffer until then.
        const ByteVector shared = dest;
        copyInto(dest, bytes({1, 2}), 1);
        QCOMPARE(dest, bytes({0, 1, 2, 0}));
        QCOMPARE(shared, bytes({0, 0, 0, 0}));
    }
};

QTEST_GUILESS_MAIN(TestBytes)
#include "tst_bytes.moc"
