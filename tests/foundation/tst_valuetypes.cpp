/*
 * Checks the text that the VT classes make from raw values, along with their suffix, signedness
 * and step table. Most tests are table driven: a _data slot lists parameters and the expected
 * bytes, and the test builds a fresh object from each row and compares. Dates are compared with
 * Qt's calendar, and a few fixed numbers anchor that comparison. Non-ASCII expectations pass
 * through w so that both sides are Windows-1251.
 */
#include "foundation/bytes.h"
#include "foundation/vt/datetimefields.h"
#include "foundation/vt/vt_dat1.h"
#include "foundation/vt/vt_humidity1.h"
#include "foundation/vt/vt_humidity4.h"
#include "foundation/vt/vt_temperature1.h"
#include "foundation/vt/vt_temperature4.h"
#include "foundation/vt/vtbin.h"
#include "foundation/vt/vtcybersize.h"
#include "foundation/vt/vtddmmccyyhhmm.h"
#include "foundation/vt/vtddmmccyyhhmmss.h"
#include "foundation/vt/vtddmmhhmm.h"
#include "foundation/vt/vtdec.h"
#include "foundation/vt/vtdecsuffixconvert1.h"
#include "foundation/vt/vtdecsuffixconvert2.h"
#include "foundation/vt/vtenum.h"
#include "foundation/vt/vthex.h"
#include "foundation/vt/vtltext.h"
#include "foundation/vt/vtsteps.h"
#include "foundation/vt/vtvariant.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Expected texts are written in UTF-8 here and compared as Windows-1251.
QByteArray w(const char *utf8) { return toCp1251(QString::fromUtf8(utf8)); }
// Copies by size, so QCOMPARE can compare and print the bytes. An empty string equals
// QByteArray(), which the rows for absent texts rely on.
QByteArray b(const std::string &s) { return QByteArray(s.data(), int(s.size())); }

// Second zero for the raw dates, in UTC so that a day has 86400 seconds throughout.
const QDateTime kEpoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);

// The result is unsigned because dates from 2068 on pass 2^31 seconds. The end of 2099 is
// 3155759999, which still fits in 32 bits.
uint32_t secondsAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return uint32_t(kEpoch.secsTo(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC)));
}

// The text Qt's own calendar gives for a moment, in the form of the date-time classes.
QByteArray qtText(uint32_t seconds, const char *format, bool weekday = false)
{
    // The count is widened to 64 bits while still unsigned, so late dates do not turn negative.
    const QDateTime t = kEpoch.addSecs(qint64(seconds));
    // Monday comes first, because dayOfWeek() returns 1 for Monday and the index is that number
    // less one.
    static const char *const names[7] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    // The formats in use give only digits and punctuation, so Latin-1 loses nothing. The weekday
    // is added afterwards, already in Windows-1251.
    QByteArray text = t.toString(QString::fromLatin1(format)).toLatin1();
    if (weekday)
        text = w(names[t.date().dayOfWeek() - 1]) + ' ' + text;
    return text;
}

// Flattens a step table into one string, so a single comparison covers its length, order and
// values. Each entry is followed by a comma, the last one included.
QByteArray stepTable(const uint32_t *t)
{
    QByteArray out;
    for (uint32_t i = 0; i < vtStepCount(t); ++i)
        out += QByteArray::number(vtStep(t, i)) + ',';
    return out;
}

} // namespace

// Raw values are passed as uint, so a negative one appears as its 32-bit pattern: uint(-123) is
// 4294967173.
class TestValueTypes : public QObject
{
    Q_OBJECT
private slots:
    // Sign mode 0 reads the value as unsigned, 1 as signed with only a minus shown, and 2 adds a
    // plus, also to zero. minDigits counts the digits on both sides of the point but not the sign:
    // 12 with one decimal and four digits is padded to 0012 and shown as 001.2.
    void decimal_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("signMode");
        QTest::addColumn<int>("minDigits");
        QTest::addColumn<uint>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0.05") << 2 << 1 << 1 << 5u << QByteArray("0.05");
        QTest::newRow("-1.23") << 2 << 1 << 1 << uint(-123) << QByteArray("-1.23");
        QTest::newRow("0.00") << 2 << 1 << 1 << 0u << QByteArray("0.00");
        // The magnitude 2147483648 has no positive counterpart in a signed 32-bit integer, so
        // negating the value in that type would overflow.
        QTest::newRow("most negative") << 2 << 1 << 1 << 0x80000000u << QByteArray("-21474836.48");
        QTest::newRow("most positive") << 0 << 1 << 1 << 0x7FFFFFFFu << QByteArray("2147483647");
        QTest::newRow("signed -1") << 0 << 1 << 1 << 0xFFFFFFFFu << QByteArray("-1");
        QTest::newRow("+0") << 0 << 2 << 1 << 0u << QByteArray("+0");
        QTest::newRow("+7") << 0 << 2 << 1 << 7u << QByteArray("+7");
        QTest::newRow("-7 plus mode") << 0 << 2 << 1 << uint(-7) << QByteArray("-7");
        QTest::newRow("+1.000") << 3 << 2 << 1 << 1000u << QByteArray("+1.000");
        QTest::newRow("unsigned 07") << 0 << 0 << 2 << 7u << QByteArray("07");
        QTest::newRow("unsigned max") << 0 << 0 << 2 << 0xFFFFFFFFu << QByteArray("4294967295");
        QTest::newRow("unsigned 0x80000000") << 1 << 0 << 1 << 0x80000000u << QByteArray("214748364.8");
        QTest::newRow("001.2") << 1 << 1 << 4 << 12u << QByteArray("001.2");
        QTest::newRow("-001.2") << 1 << 1 << 4 << uint(-12) << QByteArray("-001.2");
        // A minimum of 0 still prints one digit here, while the hexadecimal and binary classes
        // print nothing for zero.
        QTest::newRow("minDigits 0") << 0 << 1 << 0 << 0u << QByteArray("0");
        QTest::newRow("wide") << 0 << 0 << 12 << 42u << QByteArray("000000000042");
        // At least one digit stays before the point, so 5 is padded to ten digits with nine
        // decimals. In the next row the magnitude fills all ten decimals and a zero is put in
        // front.
        QTest::newRow("many decimals") << 9 << 1 << 1 << 5u << QByteArray("0.000000005");
        QTest::newRow("ten decimals max") << 10 << 1 << 1 << 0x80000000u << QByteArray("-0.2147483648");
    }
    void decimal()
    {
        QFETCH(int, decimals);
        QFETCH(int, signMode);
        QFETCH(int, minDigits);
        QFETCH(uint, value);
        QFETCH(QByteArray, text);
        const VTDec vt{uint8_t(decimals), uint8_t(signMode), uint8_t(minDigits)};
        QCOMPARE(b(vt.toString(value)), text);
        QCOMPARE(vt.isSigned(), signMode != 0);
        // A plain decimal has a null suffix, not an empty one.
        QVERIFY(vt.suffix() == nullptr);
    }

    // The raw value is multiplied by mul, divided by div and rounded to a whole number, and only
    // then is the decimal point placed. Halves go away from zero: 1500 / 1000 = 1.5 becomes 2 and
    // prints 0.2, while -1500 prints -0.2.
    void ratio_data()
    {
        QTest::addColumn<int>("div");
        QTest::addColumn<int>("mul");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("signMode");
        QTest::addColumn<uint>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("21.5") << 1000 << 1 << 1 << 1 << 215000u << QByteArray("21.5");
        QTest::newRow("half up 0.2") << 1000 << 1 << 1 << 1 << 1500u << QByteArray("0.2");
        QTest::newRow("half down -0.2") << 1000 << 1 << 1 << 1 << uint(-1500) << QByteArray("-0.2");
        QTest::newRow("below half") << 1000 << 1 << 1 << 1 << 499u << QByteArray("0.0");
        // The sign is taken after rounding, so a value that rounds to zero prints without a minus.
        QTest::newRow("-499") << 1000 << 1 << 1 << 1 << uint(-499) << QByteArray("0.0");
        QTest::newRow("most negative") << 1000 << 1 << 1 << 1 << 0x80000000u << QByteArray("-214748.4");
        // A negative divisor or multiplier flips the sign, and the half still rounds away from
        // zero: 3 / -2 = -1.5 gives -2.
        QTest::newRow("negative div") << -2 << 1 << 0 << 1 << 3u << QByteArray("-2");
        QTest::newRow("negative div, negative value") << -2 << 1 << 0 << 1 << uint(-3) << QByteArray("2");
        QTest::newRow("negative mul") << 2 << -1 << 0 << 1 << 3u << QByteArray("-2");
        QTest::newRow("both negative") << -2 << -1 << 0 << 1 << 3u << QByteArray("2");
        QTest::newRow("unsigned half up") << 2 << 1 << 0 << 0 << 3u << QByteArray("2");
        QTest::newRow("unsigned thirds") << 3 << 1 << 0 << 0 << 4u << QByteArray("1");
        // Adding half the divisor to this value before dividing would overflow 32 bits, so
        // rounding needs a wider type.
        QTest::newRow("unsigned max") << 3 << 1 << 0 << 0 << 0xFFFFFFFFu << QByteArray("1431655765");
        // 4294967295 * 3 = 12884901885 needs 64 bits. Divided by 4 it is 3221225471.25, which
        // rounds down.
        QTest::newRow("64-bit product") << 4 << 3 << 0 << 0 << 0xFFFFFFFFu << QByteArray("3221225471");
        // The same check on the signed side: -2147483648 * 999 / 1000 is -2145336164.352.
        QTest::newRow("signed 64-bit product") << 1000 << 999 << 0 << 1 << 0x80000000u << QByteArray("-2145336164");
    }
    void ratio()
    {
        QFETCH(int, div);
        QFETCH(int, mul);
        QFETCH(int, decimals);
        QFETCH(int, signMode);
        QFETCH(uint, value);
        QFETCH(QByteArray, text);
        const VTDecSuffixConvert1 vt("u", div, mul, uint8_t(decimals), uint8_t(signMode));
        QCOMPARE(b(vt.toString(value)), text);
        // The suffix is a C string, so it is wrapped to compare its content and not its address.
        QCOMPARE(QByteArray(vt.suffix()), QByteArray("u"));
    }

    void dat1()
    {
        // Takes no arguments. Its built-in scale is checked with two inputs from the ratio rows,
        // where a divisor of 1000 and one decimal give the same texts.
        const MyPdf::VT_Dat1 vt;
        QCOMPARE(b(vt.toString(215000)), QByteArray("21.5"));
        QCOMPARE(b(vt.toString(uint(-1500))), QByteArray("-0.2"));
        QCOMPARE(QByteArray(vt.suffix()), QByteArray(" "));
        QVERIFY(vt.isSigned());
    }

    // The four points are x0, y0, x1, y1, and the text is y0 + (value - x0) * (y1 - y0) / (x1 -
    // x0) with halves rounded away from zero. On the line through (100, -40) and (200, 60), raw
    // 150 gives -40 + 50 = 10. Raw 0 lies outside the two points and is extrapolated to -140.
    void line_data()
    {
        QTest::addColumn<int>("signMode");
        QTest::addColumn<QVector<int>>("points");
        QTest::addColumn<uint>("value");
        QTest::addColumn<QByteArray>("text");
        // Raw 1 on this line is 25 / 10 = 2.5, an exact half that shows the rounding direction.
        const QVector<int> steep{0, 0, 10, 25};
        QTest::newRow("2.5 up") << 1 << steep << 1u << QByteArray("3");
        QTest::newRow("-2.5 away") << 1 << steep << uint(-1) << QByteArray("-3");
        QTest::newRow("exact") << 1 << steep << 4u << QByteArray("10");
        QTest::newRow("offset line") << 1 << QVector<int>{100, -40, 200, 60} << 150u << QByteArray("10");
        QTest::newRow("offset line below") << 1 << QVector<int>{100, -40, 200, 60} << 0u << QByteArray("-140");
        QTest::newRow("falling line") << 1 << QVector<int>{0, 0, 2, -1} << 1u << QByteArray("-1");
        QTest::newRow("unsigned half up") << 0 << QVector<int>{0, 0, 2, 1} << 3u << QByteArray("2");
        // 2147483647 * 2 = 4294967294 fits in 32 bits only when the result is unsigned.
        QTest::newRow("unsigned wide") << 0 << QVector<int>{0, 0, 1, 2} << 0x7FFFFFFFu << QByteArray("4294967294");
    }
    void line()
    {
        QFETCH(int, signMode);
        QFETCH(QVector<int>, points);
        QFETCH(uint, value);
        QFETCH(QByteArray, text);
        const VTDecSuffixConvert2 vt("", points[0], points[1], points[2], points[3], 0, uint8_t(signMode));
        QCOMPARE(b(vt.toString(value)), text);
    }

    // These classes take a double instead of a raw integer. The kind column selects the class: 1
    // and 4 are temperatures with one and four decimals, 11 and 14 the humidities.
    void measured_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        // 21.25 has an exact binary form, so scaling by ten gives a true half, 212.5, which rounds
        // to 213. The same holds for 0.25 below.
        QTest::newRow("21.25") << 1 << 21.25 << QByteArray("21.3");
        QTest::newRow("-21.25") << 1 << -21.25 << QByteArray("-21.3");
        QTest::newRow("-0.04") << 1 << -0.04 << QByteArray("0.0");
        QTest::newRow("0.25 half") << 1 << 0.25 << QByteArray("0.3");
        QTest::newRow("-0.25 half") << 1 << -0.25 << QByteArray("-0.3");
        QTest::newRow("0.0625") << 4 << 0.0625 << QByteArray("0.0625");
        QTest::newRow("-40.0625") << 4 << -40.0625 << QByteArray("-40.0625");
        QTest::newRow("humidity") << 11 << 99.95 << QByteArray("100.0");
        QTest::newRow("humidity4") << 14 << 12.5 << QByteArray("12.5000");
        // NaN becomes zero, and the two huge values stop at the limits of a signed 32-bit integer
        // before the point is placed. Converting such doubles to an integer directly is undefined
        // in C++, so the limits have to be applied first.
        QTest::newRow("nan") << 1 << std::numeric_limits<double>::quiet_NaN() << QByteArray("0.0");
        QTest::newRow("huge") << 1 << 1e300 << QByteArray("214748364.7");
        QTest::newRow("-huge") << 1 << -1e300 << QByteArray("-214748364.8");
    }
    void measured()
    {
        QFETCH(int, kind);
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        // toString takes a double in these classes, so the pointer has the type of their common
        // base VT_Double and the checks below serve all four.
        std::unique_ptr<MyPdf::VT_Double> vt;
        // The degree sign is one byte in Windows-1251 but two in UTF-8, so the unit goes through
        // w. The humidity cases replace it with a percent sign.
        QByteArray unit = w("°C");
        switch (kind) {
        case 1: vt.reset(new MyPdf::VT_Temperature1); break;
        case 4: vt.reset(new MyPdf::VT_Temperature4); break;
        case 11: vt.reset(new MyPdf::VT_Humidity1); unit = "%"; break;
        default: vt.reset(new MyPdf::VT_Humidity4); unit = "%"; break;
        }
        QCOMPARE(b(vt->toString(value)), text);
        QCOMPARE(QByteArray(vt->suffix()), unit);
        QVERIFY(vt->isSigned());
    }

    // minDigits pads with zeros but does not shorten a longer value: 0x12345 with a minimum of 2
    // keeps its five digits. Zero has no digits of its own, so with a minimum of 0 the text is
    // empty.
    void hexAndBinary_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("minDigits");
        QTest::addColumn<uint>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("00AB") << true << 4 << 0xABu << QByteArray("00AB");
        QTest::newRow("hex empty") << true << 0 << 0u << QByteArray("");
        QTest::newRow("hex 0 min 1") << true << 1 << 0u << QByteArray("0");
        QTest::newRow("DEADBEEF") << true << 0 << 0xDEADBEEFu << QByteArray("DEADBEEF");
        QTest::newRow("hex wider than min") << true << 2 << 0x12345u << QByteArray("12345");
        QTest::newRow("101") << false << 0 << 5u << QByteArray("101");
        QTest::newRow("bin empty") << false << 0 << 0u << QByteArray("");
        QTest::newRow("bin padded") << false << 8 << 5u << QByteArray("00000101");
        QTest::newRow("bin 32 ones") << false << 0 << 0xFFFFFFFFu << QByteArray(32, '1');
    }
    void hexAndBinary()
    {
        QFETCH(bool, hex);
        QFETCH(int, minDigits);
        QFETCH(uint, value);
        QFETCH(QByteArray, text);
        if (hex) {
            const VTHex vt{uint8_t(minDigits)};
            QCOMPARE(b(vt.toString(value)), text);
            QVERIFY(!vt.isSigned());
            // This compares addresses: the class must return the shared table itself, not an equal
            // copy.
            QCOMPARE(vt.steps(), vtHexSteps);
        } else {
            const VTBin vt{uint8_t(minDigits)};
            QCOMPARE(b(vt.toString(value)), text);
            QVERIFY(!vt.isSigned());
            // Binary values step by units, not by the powers of two used for hexadecimal.
            QCOMPARE(vt.steps(), vtUnitSteps);
        }
    }

    void enumeration()
    {
        // Without explicit bounds the values start at 0 and end after the last text, so 2 is
        // already out of range and gives an empty text.
        const VTEnum yesNo(QStringList{QString::fromUtf8("Нет"), QString::fromUtf8("Да")});
        QCOMPARE(b(yesNo.toString(1)), w("Да"));
        QCOMPARE(b(yesNo.toString(0)), w("Нет"));
        QCOMPARE(b(yesNo.toString(2)), QByteArray());
        // Read as signed, this and the next value lie below the start. A check of the upper end
        // alone would let them through as negative indexes.
        QCOMPARE(b(yesNo.toString(uint(-1))), QByteArray());
        QCOMPARE(b(yesNo.toString(0x80000000u)), QByteArray());
        QVERIFY(yesNo.isSigned());
        QCOMPARE(yesNo.steps(), vtUnitSteps);

        // Here the values -1, 0 and 1 stand for a, b and c: the list index is the value less the
        // start, and the end 2 is exclusive.
        const VTEnum shifted({"a", "b", "c"}, -1, 2);
        QCOMPARE(b(shifted.toString(uint(-1))), QByteArray("a"));
        QCOMPARE(b(shifted.toString(1)), QByteArray("c"));
        QCOMPARE(b(shifted.toString(2)), QByteArray());
        QCOMPARE(b(shifted.toString(uint(-2))), QByteArray());
        // The lookup returns the value, not the list position: b is at index 1, and -1 + 1 = 0. It
        // is case-sensitive, and a text that is not found gives the fallback passed as the second
        // argument.
        QCOMPARE(shifted.indexOf("b", 99), 0);
        QCOMPARE(shifted.indexOf("B", 99), 99);

        // An end past the list cannot index beyond it.
        const VTEnum shortList({"x"}, 0, 5);
        QCOMPARE(int(shortList.end), 1);
        QCOMPARE(b(shortList.toString(3)), QByteArray());

        const VTLText caption(QStringList{QString::fromUtf8("Дата"), QStringLiteral("Date")});
        QCOMPARE(b(caption.toString(0)), w("Дата"));
        QCOMPARE(b(caption.toString(1)), QByteArray("Date"));
    }

    // Dates checked against Qt's calendar, not against our own breakdown.
    void dateTime_data()
    {
        // The rows sit on both sides of leap days and year ends, where a mistake in counting days
        // shows first. 2000 is a leap year although it is divisible by 100.
        QTest::addColumn<uint>("seconds");
        QTest::newRow("2000-01-01") << secondsAt(2000, 1, 1);
        QTest::newRow("2000-02-29") << secondsAt(2000, 2, 29, 12, 30, 15);
        QTest::newRow("2000-03-01") << secondsAt(2000, 3, 1);
        QTest::newRow("2000-12-31 last second") << secondsAt(2000, 12, 31, 23, 59, 59);
        QTest::newRow("2001-01-01") << secondsAt(2001, 1, 1);
        QTest::newRow("2001-03-01") << secondsAt(2001, 3, 1, 1, 2, 3);
        // Berlin's clocks skip 02:30 on this day. With both sides in UTC the time has to come out
        // unchanged.
        QTest::newRow("2023-03-26 DST day in Berlin") << secondsAt(2023, 3, 26, 2, 30);
        QTest::newRow("2024-02-28") << secondsAt(2024, 2, 28, 23, 59, 59);
        QTest::newRow("2024-02-29") << secondsAt(2024, 2, 29);
        QTest::newRow("2024-02-29 noon") << secondsAt(2024, 2, 29, 12, 0, 1);
        QTest::newRow("2024-03-01") << secondsAt(2024, 3, 1);
        QTest::newRow("2096-02-29") << secondsAt(2096, 2, 29, 7, 8, 9);
        QTest::newRow("2099-12-31 23:59:59") << secondsAt(2099, 12, 31, 23, 59, 59);
    }
    void dateTime()
    {
        QFETCH(uint, seconds);
        // One second count is rendered in four forms. The forms without seconds cut them off and
        // do not round, so 23:59:59 is shown as 23:59.
        QCOMPARE(b(VTDDMMCCYYhhmmss().toString(seconds)), qtText(seconds, "dd.MM.yyyy hh:mm:ss"));
        QCOMPARE(b(VTDDMMCCYYhhmm().toString(seconds)), qtText(seconds, "dd.MM.yyyy hh:mm"));
        QCOMPARE(b(VTDDMMhhmm().toString(seconds)), qtText(seconds, "dd.MM hh:mm"));
        QCOMPARE(b(VTDateTime(0xFF).toString(seconds)), qtText(seconds, "dd.MM.yyyy hh:mm:ss", true));
    }

    void dateTimeKnown()
    {
        // Ties the helper to a literal number, as the other expected dates are computed with it.
        QCOMPARE(secondsAt(2099, 12, 31, 23, 59, 59), 3155759999u);
        QCOMPARE(b(VTDateTime(0xFF).toString(0)), w("Сб 01.01.2000 00:00:00"));
        // This is the last second that can be shown. One more gives the error text, even in the
        // form that prints no year.
        QCOMPARE(b(VTDDMMCCYYhhmmss().toString(3155759999u)), QByteArray("31.12.2099 23:59:59"));
        QCOMPARE(b(VTDDMMCCYYhhmmss().toString(3155760000u)), w("Ошибка"));
        QCOMPARE(b(VTDDMMhhmm().toString(0xFFFFFFFFu)), w("Ошибка"));
        // 5270400 is 61 * 86400. January and February 2000 take 60 days, so day 61 counted from
        // zero is 2 March.
        QCOMPARE(b(VTDDMMhhmm().toString(5270400)), QByteArray("02.03 00:00"));
        QCOMPARE(VTDDMMhhmm().steps(), vtDateTimeSteps);
        QVERIFY(!VTDDMMhhmm().isSigned());
    }

    // Every 1000003 seconds over the whole range, against Qt.
    void dateTimeSweep()
    {
        const VTDateTime vt(0xFF);
        // One step is 11 days, 13:46:43, so the date and the time of day both change from one
        // sample to the next. The limit itself is still a valid value.
        for (uint64_t s = 0; s <= kVtDateTimeLimit; s += 1000003)
            QCOMPARE(b(vt.toString(uint32_t(s))), qtText(uint32_t(s), "dd.MM.yyyy hh:mm:ss", true));
    }

    // Each bit switches one part on: 0x01 weekday, 0x02 day, 0x04 month, 0x08 century, 0x10 year,
    // 0x20 hour, 0x40 minute, 0x80 second. Parts of the date are joined by dots, date and time by
    // a space, and neighbouring time parts by a colon.
    void dateTimeFlags_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("text");
        // 2024-02-29 13:05:09, a Thursday
        QTest::newRow("day month") << 0x06 << QByteArray("29.02");
        QTest::newRow("day hour") << 0x22 << QByteArray("29 13");
        QTest::newRow("month year") << 0x14 << QByteArray("02.24");
        // The century is printed only in front of a year, so on its own it adds neither digits nor
        // a dot.
        QTest::newRow("month century no year") << 0x0C << QByteArray("02");
        QTest::newRow("day month hour") << 0x26 << QByteArray("29.02 13");
        QTest::newRow("day month year") << 0x16 << QByteArray("29.02.24");
        QTest::newRow("hour minute") << 0x60 << QByteArray("13:05");
        // With the minute missing, hour and second are joined by a space, so the text cannot be
        // taken for hours and minutes.
        QTest::newRow("hour second") << 0xA0 << QByteArray("13 09");
        QTest::newRow("minute second") << 0xC0 << QByteArray("05:09");
        QTest::newRow("weekday") << 0x01 << w("Чт");
        QTest::newRow("weekday hour") << 0x21 << w("Чт 13");
        QTest::newRow("year only") << 0x18 << QByteArray("2024");
        QTest::newRow("nothing") << 0x00 << QByteArray();
    }
    void dateTimeFlags()
    {
        QFETCH(int, flags);
        QFETCH(QByteArray, text);
        QCOMPARE(b(VTDateTime(uint8_t(flags)).toString(secondsAt(2024, 2, 29, 13, 5, 9))), text);
    }

    // Breakdown and encoding of every day, against QDate.
    void everyDay()
    {
        // A hundred years with 25 leap days have 36525 days, so index 36524 is 31 December 2099.
        for (int days = 0; days <= 36524; ++days) {
            const QDate q = QDate(2000, 1, 1).addDays(days);
            // The added 3723 seconds are 01:02:03, which keeps the time fields at known nonzero
            // values. The product passes the range of a signed int for late dates, so it is
            // computed as unsigned.
            const uint32_t s = uint32_t(days) * 86400u + 3723u;
            const DateTimeFields f = dateFromSeconds(s);
            // The year field counts from 2000 and the weekday from 0 for Monday, while QDate
            // starts its weekdays at 1. A failure reports the date, which a comparison of single
            // fields would not show.
            if (f.day != q.day() || f.month != q.month() || f.year + 2000 != q.year()
                || f.weekday + 1 != q.dayOfWeek() || f.hour != 1 || f.minute != 2 || f.second != 3)
                QFAIL(qPrintable(q.toString(Qt::ISODate)));
            // The fields are encoded again and must give the same second count, so the two
            // directions are checked against each other.
            if (daysInMonth(f) != q.daysInMonth() || secondsFromDate(f) != s)
                QFAIL(qPrintable(q.toString(Qt::ISODate)));
        }
    }

    // The text uses the largest unit that divides the value without remainder, so nothing is
    // rounded. 1536 is one and a half KiB and stays in bytes, and 1572864 is 1536 KiB. Zero is
    // divisible by every unit and therefore gets the largest.
    void byteSize_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0") << 0u << QByteArray("0 GiB");
        QTest::newRow("1") << 1u << QByteArray("1 B");
        QTest::newRow("1536") << 1536u << QByteArray("1536 B");
        QTest::newRow("2048") << 2048u << QByteArray("2 KiB");
        QTest::newRow("3 MiB") << 3u * 1048576u << QByteArray("3 MiB");
        QTest::newRow("1.5 MiB") << 1572864u << QByteArray("1536 KiB");
        QTest::newRow("2 GiB") << 0x80000000u << QByteArray("2 GiB");
        QTest::newRow("3 GiB") << 0xC0000000u << QByteArray("3 GiB");
        // An odd number is not divisible by 1024, so the largest value is shown in bytes.
        QTest::newRow("max") << 0xFFFFFFFFu << QByteArray("4294967295 B");
    }
    void byteSize()
    {
        QFETCH(uint, value);
        QFETCH(QByteArray, text);
        QCOMPARE(b(VTCyberSize().toString(value)), text);
    }

    void variant()
    {
        const VTHex hex(2);
        const VTDecSuffix dec("m", 1);
        // The variant keeps the address and reads the selector on each call, so assigning to it
        // later switches the class. The variable must therefore outlive the variant.
        uint32_t selector = 0;
        const VTVariant vt(&selector, {&hex, &dec});
        QCOMPARE(b(vt.toString(0x1F)), QByteArray("1F"));
        QVERIFY(!vt.isSigned());
        QCOMPARE(vt.steps(), vtHexSteps);
        QVERIFY(vt.suffix() == nullptr);
        selector = 1;
        // 31 is 0x1F, the raw value used above, now shown by the decimal class with one decimal.
        QCOMPARE(b(vt.toString(31)), QByteArray("3.1"));
        QCOMPARE(QByteArray(vt.suffix()), QByteArray("m"));
        QCOMPARE(vt.steps(), vtDecSteps);
        // An index past the list selects no class: texts are empty, suffix and steps are null, key
        // answers false and the value counts as signed. Callers have to expect a null step table.
        selector = 2;
        QCOMPARE(b(vt.toString(31)), QByteArray());
        QVERIFY(vt.suffix() == nullptr);
        QVERIFY(vt.steps() == nullptr);
        QVERIFY(vt.isSigned());
        QVERIFY(!vt.key(1));
        int start = -1, length = -1;
        QCOMPARE(b(vt.editText(&start, &length)), QByteArray());
        // A null selector with an empty list also gives an empty text.
        const VTVariant none(nullptr, {});
        QCOMPARE(b(none.toString(1)), QByteArray());
    }

    void stepTables()
    {
        // The steps follow the pattern 1, 2, 5 through each power of ten.
        QCOMPARE(stepTable(vtDecSteps),
                 QByteArray("1,2,5,10,20,50,100,200,500,1000,2000,5000,10000,20000,50000,100000,"
                            "200000,500000,1000000,2000000,5000000,10000000,20000000,50000000,"
                            "100000000,200000000,500000000,"));
        // These steps are seconds: 60 is a minute, 3600 an hour and 86400 a day, and the last one
        // is 1000 days.
        QCOMPARE(stepTable(vtDateTimeSteps),
                 QByteArray("1,2,5,10,20,30,60,120,300,600,900,1200,1800,3600,7200,10800,14400,"
                            "21600,43200,86400,172800,432000,864000,1728000,4320000,8640000,"
                            "17280000,43200000,86400000,"));
        // One entry for each bit of a 32-bit value, the last being 2^31. The shift uses an
        // unsigned operand because 2^31 does not fit in a signed int.
        QCOMPARE(vtStepCount(vtHexSteps), 32u);
        for (uint32_t i = 0; i < 32; ++i)
            QCOMPARE(vtStep(vtHexSteps, i), uint32_t(1) << i);
        QCOMPARE(stepTable(vtUnitSteps), QByteArray("1,"));
        // A null table counts as empty, so the null steps of a variant without a selected class
        // can be passed in directly.
        QCOMPARE(vtStepCount(nullptr), 0u);
    }

    void stepsAndSignOfEveryClass()
    {
        // The arguments left out take their defaults. The sign mode is set to 0 for dec and c2,
        // while suffix relies on its default, which is signed.
        const VTDec dec(0, 0);
        const VTDecSuffix suffix("x");
        const VTDecSuffixConvert1 c1("x", 1, 1);
        const VTDecSuffixConvert2 c2("x", 0, 0, 1, 1, 0, 0);
        const MyPdf::VT_Temperature1 t1;
        const MyPdf::VT_Dat1 d1;
        // The list type is spelled out because pointers to different classes have no common type
        // to deduce. The calls then go through the base class.
        for (const VT *vt : std::initializer_list<const VT *>{&dec, &suffix, &c1, &c2, &t1, &d1})
            QCOMPARE(vt->steps(), vtDecSteps);
        QVERIFY(!dec.isSigned());
        QVERIFY(suffix.isSigned());
        QVERIFY(!c2.isSigned());
        // These objects are deleted through VT pointers, which requires a virtual destructor in
        // VT.
        for (const VT *vt : std::initializer_list<const VT *>{new VTDDMMhhmm, new VTDDMMCCYYhhmm,
                                                              new VTDDMMCCYYhhmmss}) {
            QCOMPARE(vt->steps(), vtDateTimeSteps);
            delete vt;
        }
        QCOMPARE(VTCyberSize().steps(), vtUnitSteps);
        QVERIFY(!VTCyberSize().isSigned());
    }
};

// No window or display is needed, so a QCoreApplication is enough to run the tests.
QTEST_GUILESS_MAIN(TestValueTypes)
#include "tst_valuetypes.moc"
