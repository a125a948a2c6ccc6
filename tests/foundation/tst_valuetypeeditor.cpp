/*
 * Drives the editing state that the VT classes share and checks it after each command. beginEdit
 * loads a value with its bounds into static members of VT, key applies a numbered command to them,
 * and editText renders the result together with the selected span. Because that state is static,
 * it outlives the object that filled it, so a test calls beginEdit before it sends commands, and
 * some tests then place editCursor by hand. The helpers at the top turn the state into signed
 * numbers, marked text or calendar moments for comparison.
 */
#include "foundation/vt/vt_dat1.h"
#include "foundation/vt/vtbin.h"
#include "foundation/vt/vtcybersize.h"
#include "foundation/vt/vtdatetime.h"
#include "foundation/vt/vtddmmccyyhhmmss.h"
#include "foundation/vt/vtddmmhhmm.h"
#include "foundation/vt/vtdec.h"
#include "foundation/vt/vtdecsuffixconvert2.h"
#include "foundation/vt/vtenum.h"
#include "foundation/vt/vthex.h"
#include "foundation/vt/vtltext.h"

#include <QtTest>

namespace {

// An unscoped enum with the type uint8_t, so its members convert to key's argument without a cast.
// The wrap rows further down write the same commands as plain 1 and 2.
enum Key : uint8_t { Start = 0, Up = 1, Down = 2, Left = 3, Right = 4, Jump = 5 };

// Signed bounds travel through unsigned parameters as their value modulo 2^32, so neg(-1) is
// 4294967295.
uint32_t neg(int v) { return uint32_t(v); }
// Reads the shared raw value as signed. Values from 2^31 up would come out negative, so the tests
// near the top compare VT::editValue directly.
int value() { return int32_t(VT::editValue); }

// Edit text with its selection as "text[selection]".
QByteArray shown(const VT &vt)
{
    // If editText left both at -1, mid would return the whole text and the brackets would show it
    // all, which sets that case apart from an empty selection.
    int start = -1, length = -1;
    const std::string text = vt.editText(&start, &length);
    const QByteArray t(text.data(), int(text.size()));
    return t + '[' + t.mid(start, length) + ']';
}

// Raw date values count seconds from this moment. UTC keeps local clock changes out of the
// arithmetic.
const QDateTime kEpoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
// Gives the raw value of a date: 1 February 2000 is 31 * 86400 = 2678400. A date before 2000 would
// wrap in the cast.
uint32_t secondsAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return uint32_t(kEpoch.secsTo(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC)));
}
// Turns the edited value back into a date with Qt's calendar, so the expectation does not depend
// on the class being tested.
QString when() { return kEpoch.addSecs(VT::editValue).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")); }

} // namespace

// Qt Test runs the private slots one by one. A slot ending in _data is not a test itself: it fills
// the rows for the slot of the same name.
class TestValueTypeEditor : public QObject
{
    Q_OBJECT
private slots:
    // The bounds are compared as signed or unsigned according to isSigned. An inverted range
    // answers false and leaves the minimum in place, as 20..10 leaves 20. The range 5..-5 is
    // inverted only when signed, since unsigned -5 is 4294967291.
    void beginClampsIntoBounds_data()
    {
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<uint>("value");
        QTest::addColumn<uint>("min");
        QTest::addColumn<uint>("max");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("result");
        QTest::newRow("inside") << false << 5u << 0u << 100u << true << 5;
        QTest::newRow("above") << false << 200u << 0u << 100u << true << 100;
        QTest::newRow("below") << false << 5u << 10u << 20u << true << 10;
        QTest::newRow("empty range") << false << 5u << 20u << 10u << false << 20;
        QTest::newRow("signed below") << true << neg(-500) << neg(-100) << 100u << true << -100;
        // Unsigned, -1 is the largest value and is lowered to the maximum.
        QTest::newRow("unsigned huge") << false << neg(-1) << 0u << 100u << true << 100;
        QTest::newRow("signed empty") << true << 0u << 5u << neg(-5) << false << 5;
    }
    void beginClampsIntoBounds()
    {
        QFETCH(bool, isSigned);
        QFETCH(uint, value);
        QFETCH(uint, min);
        QFETCH(uint, max);
        QFETCH(bool, ok);
        QFETCH(int, result);
        const VTDec vt{0, uint8_t(isSigned ? 1 : 0), 1, 1};
        QCOMPARE(vt.beginEdit(value, min, max), ok);
        // The global qualifier is needed because QFETCH has declared a local variable named value
        // that hides the helper.
        QCOMPARE(::value(), result);
    }

    void stepUnsigned()
    {
        // The last initializer, 1, selects stepping: Up and Down move the whole number by
        // 10^cursor, with the cursor counted from the rightmost digit.
        const VTDec vt{0, 0, 1, 1};
        QVERIFY(vt.beginEdit(5, 0, 100));
        QCOMPARE(int(VT::editCursor), 0);
        QVERIFY(vt.key(Up));
        QCOMPARE(value(), 6);
        QVERIFY(vt.key(Left));
        // The cursor stands on the tens of 6, so a leading zero is shown to give the selection a
        // digit.
        QCOMPARE(shown(vt), QByteArray("06[0]"));
        QVERIFY(vt.key(Up));
        QCOMPARE(value(), 16);
        QCOMPARE(shown(vt), QByteArray("16[1]"));
        QVERIFY(vt.key(Left));
        QVERIFY(vt.key(Left)); // the highest place of 100 stops the cursor
        QCOMPARE(int(VT::editCursor), 2);
        // 16 + 100 passes the maximum, so the value stops at 100 and the key still answers true.
        // Only a step that starts at the bound answers false.
        QVERIFY(vt.key(Up));
        QCOMPARE(value(), 100);
        QVERIFY(!vt.key(Up));
        QVERIFY(vt.key(Down));
        QCOMPARE(value(), 0);
        QVERIFY(!vt.key(Down));
        // Two moves are enough to reach the units. The other two show that Right still answers
        // true at the lowest place.
        for (int i = 0; i < 4; ++i)
            QVERIFY(vt.key(Right));
        QCOMPARE(int(VT::editCursor), 0);
        QVERIFY(!vt.key(9));
    }

    void stepNearTheTop()
    {
        // Stepping up by more than the room left stops at the maximum, even near 2^32.
        const VTDec vt{0, 0, 1, 1};
        QVERIFY(vt.beginEdit(0xFFFFFFF0u, 0, 0xFFFFFFFAu));
        // Placing the cursor by hand sets the step to 10 without sending Left first.
        VT::editCursor = 1;
        QVERIFY(vt.key(Up));
        QCOMPARE(VT::editValue, 0xFFFFFFFAu);
        // 3 - 10 would wrap to 4294967289 in unsigned arithmetic, so the room above the minimum
        // has to be checked before subtracting.
        QVERIFY(vt.beginEdit(3, 2, 1000));
        VT::editCursor = 1;
        QVERIFY(vt.key(Down));
        QCOMPARE(value(), 2);
    }

    void stepSignedMirrorsAtZero()
    {
        // A step across zero flips the sign and keeps the magnitude. For -5 + 10 and 5 - 10 plain
        // addition gives the same numbers; 15 - 100 tells the two apart, as plain addition gives
        // -85 and mirroring gives -15.
        const VTDec vt{0, 1, 1, 1};
        QVERIFY(vt.beginEdit(neg(-5), neg(-100), 100));
        QVERIFY(VT::editNegative);
        QCOMPARE(shown(vt), QByteArray("-5[5]"));
        QVERIFY(vt.key(Left));
        QVERIFY(vt.key(Up)); // -5 + 10 would cross zero: mirrored to 5
        QCOMPARE(value(), 5);
        QCOMPARE(shown(vt), QByteArray("+05[0]"));
        QVERIFY(vt.key(Down)); // 5 - 10 mirrored to -5
        QCOMPARE(value(), -5);
        QCOMPARE(shown(vt), QByteArray("-05[0]"));
        QVERIFY(vt.key(Up));
        QVERIFY(vt.key(Up));
        QCOMPARE(value(), 15);
        QVERIFY(vt.key(Left));
        QVERIFY(vt.key(Down)); // 15 - 100 mirrors to -15
        QCOMPARE(value(), -15);
        QVERIFY(vt.key(Down)); // within one step of the minimum: the minimum
        QCOMPARE(value(), -100);
        QVERIFY(!vt.key(Down));
    }

    void digitEditUnsigned()
    {
        // The last initializer, 0, selects digit editing: Up and Down turn the digit under the
        // cursor modulo ten and leave its neighbours alone. The cursor starts on the highest digit
        // of the maximum, here the hundreds of 500.
        const VTDec vt{0, 0, 1, 0};
        QVERIFY(vt.beginEdit(123, 0, 500));
        QCOMPARE(int(VT::editCursor), 2);
        QCOMPARE(shown(vt), QByteArray("123[1]"));
        QVERIFY(!vt.key(Up)); // digit edit answers false
        QCOMPARE(value(), 223);
        vt.key(Up);
        vt.key(Up);
        QCOMPARE(value(), 423);
        vt.key(Up); // 523 is above 500 and 4 is not the maximum's digit: the maximum
        QCOMPARE(value(), 500);
        vt.key(Up); // at the maximum's digit the digit wraps to the minimum's
        QCOMPARE(value(), 0);
        vt.key(Down); // 0 wraps to 9, too large, so to the maximum's digit
        QCOMPARE(value(), 500);
        vt.key(Right);
        vt.key(Right);
        QCOMPARE(shown(vt), QByteArray("500[0]"));
        vt.key(Down); // 0 -> 9 gives 509, too large; the maximum's digit is 0
        QCOMPARE(value(), 500);
        // A new range up to 999 lets the units digit take any value, so the wrap is seen without
        // the bounds interfering.
        QVERIFY(vt.beginEdit(129, 0, 999));
        vt.key(Right);
        vt.key(Right);
        vt.key(Up); // 9 wraps to 0 without carry
        QCOMPARE(value(), 120);
        vt.key(Down); // 0 wraps to 9
        QCOMPARE(value(), 129);
    }

    void digitEditSigned()
    {
        const VTDec vt{1, 1, 1, 0};
        QVERIFY(vt.beginEdit(neg(-25), neg(-300), 300));
        // The maximum 300 has three digits at positions 0 to 2, and the sign sits one position
        // above them.
        QCOMPARE(int(VT::editCursor), 3); // the sign position
        QCOMPARE(shown(vt), QByteArray("-02.5[-]"));
        vt.key(Up);
        QCOMPARE(value(), 25);
        QVERIFY(!VT::editNegative);
        QCOMPARE(shown(vt), QByteArray("+02.5[+]"));
        vt.key(Down);
        QCOMPARE(value(), -25);
        QVERIFY(VT::editNegative);
        vt.key(Right);
        vt.key(Right);
        // The cursor counts digits, not characters, so the decimal point is skipped. The leading
        // zero goes once the cursor has left its place.
        QCOMPARE(shown(vt), QByteArray("-2.5[2]"));
        vt.key(Up); // on the magnitude: -25 -> -35
        QCOMPARE(value(), -35);
        vt.key(Right);
        vt.key(Down); // tenths 5 -> 4
        QCOMPARE(value(), -34);
        QCOMPARE(shown(vt), QByteArray("-3.4[4]"));
    }

    void signOfZeroCanBeChosen()
    {
        const VTDec vt{1, 1, 1, 0};
        QVERIFY(vt.beginEdit(0, neg(-300), 300));
        // The sign is kept in editNegative beside the value, because an integer zero cannot carry
        // one. Editing a zero starts out positive.
        QVERIFY(!VT::editNegative);
        vt.key(Up); // negating 0 gives 0: the shown sign toggles
        QCOMPARE(value(), 0);
        QVERIFY(VT::editNegative);
        QCOMPARE(shown(vt), QByteArray("-00.0[-]"));
        for (int i = 0; i < 3; ++i)
            vt.key(Right);
        // The digit edit makes the magnitude 1 and then applies the remembered sign, giving a raw
        // value of -1.
        vt.key(Up); // tenths of a negative zero: -0.1
        QCOMPARE(value(), -1);
        QCOMPARE(shown(vt), QByteArray("-0.1[1]"));
    }

    void convertedDisplayValues()
    {
        // 1/10000 units shown with one decimal: the cursor steps display units.
        const MyPdf::VT_Dat1 vt;
        // Raw 215000 divided by 1000 is 215, shown as 21.5. One display unit is therefore 1000 raw
        // units, and the tens of display units are 10000.
        QVERIFY(vt.beginEdit(215000, neg(-400000), 1250000));
        QCOMPARE(shown(vt), QByteArray("+21.5[5]"));
        vt.key(Up);
        QCOMPARE(VT::editValue, 216000u);
        // The bounds must still be raw after a key, or the next key would convert them a second
        // time.
        QCOMPARE(VT::editMin, neg(-400000));
        QCOMPARE(VT::editMax, 1250000u);
        vt.key(Left);
        vt.key(Up);
        QCOMPARE(VT::editValue, 226000u);
        QCOMPARE(vt.toString(VT::editValue), std::string("22.6"));
        // Showing the edit text leaves the raw value alone.
        VT::editValue = 226049;
        (void)shown(vt);
        // 226049 is shown as 22.6. A value converted to display units and back would have become
        // 226000.
        QCOMPARE(VT::editValue, 226049u);

        // The points (0, 0) and (10, 20) double the raw value, so raw 5 is shown as 10 and raw 6
        // as 12.
        const VTDecSuffixConvert2 doubled("", 0, 0, 10, 20, 0, 1, 1, 1);
        QVERIFY(doubled.beginEdit(5, 0, 50));
        QCOMPARE(shown(doubled), QByteArray("+10[0]"));
        doubled.key(Up); // the step argument is the display value of one raw unit: 2
        QCOMPARE(value(), 6);
    }

    void hexadecimal()
    {
        const VTHex vt(4);
        QVERIFY(vt.beginEdit(0xAB, 0, 0xFFFF));
        // Editing starts on the highest digit of the maximum: 0xFFFF has four, so position 3.
        QCOMPARE(int(VT::editCursor), 3);
        QCOMPARE(shown(vt), QByteArray("00AB[0]"));
        QVERIFY(vt.key(Up));
        QCOMPARE(VT::editValue, 0x10ABu);
        vt.key(Down);
        vt.key(Down); // modulo 16, no borrow and no bound check
        QCOMPARE(VT::editValue, 0xF0ABu);
        // Left answers true even though the cursor cannot move.
        QVERIFY(vt.key(Left)); // 16^4 is above the maximum: stays
        QCOMPARE(int(VT::editCursor), 3);
        vt.key(Right);
        vt.key(Up);
        QCOMPARE(VT::editValue, 0xF1ABu);
        QCOMPARE(shown(vt), QByteArray("F1AB[1]"));

        // Eight digits: the cursor stays on the top digit of a 32-bit value.
        const VTHex wide(0);
        // 16^8 does not fit in 32 bits, so a test for a higher place must not compute it in that
        // width.
        QVERIFY(wide.beginEdit(0xFFFFFFFFu, 0, 0xFFFFFFFFu));
        QCOMPARE(int(VT::editCursor), 7);
        wide.key(Up);
        QCOMPARE(VT::editValue, 0x0FFFFFFFu);
        QVERIFY(wide.key(Left));
        QCOMPARE(int(VT::editCursor), 7);
    }

    void binary()
    {
        const VTBin vt(0);
        QVERIFY(vt.beginEdit(5, 0, 6));
        QCOMPARE(int(VT::editCursor), 3);
        // Up and Down both toggle the bit under the cursor. Here 5 + 8 is cut back to 6.
        vt.key(Up); // setting bit 3 gives 13, above the maximum
        QCOMPARE(value(), 6);
        vt.key(Right);
        QCOMPARE(shown(vt), QByteArray("110[1]"));
        vt.key(Down); // clears bit 2
        QCOMPARE(value(), 2);
        QVERIFY(vt.beginEdit(6, 5, 7));
        VT::editCursor = 1;
        vt.key(Up); // clearing bit 1 gives 4, below the minimum
        QCOMPARE(value(), 5);

        const VTBin wide(0);
        QVERIFY(wide.beginEdit(0xFFFFFFFFu, 0, 0xFFFFFFFFu));
        QCOMPARE(int(VT::editCursor), 31);
        wide.key(Up);
        QCOMPARE(VT::editValue, 0x7FFFFFFFu);
    }

    void enumeration()
    {
        const VTEnum vt({"a", "b", "c"}, 0, 3);
        QVERIFY(vt.beginEdit(1, 0, 100));
        // The end of the list replaces the wider maximum of 100. It is exclusive: the keys wrap
        // between 0 and 2.
        QCOMPARE(VT::editMax, 3u);
        QCOMPARE(shown(vt), QByteArray("b[b]"));
        // Up moves towards the front of the list, so the value falls from 1 to 0.
        QVERIFY(vt.key(Up));
        QCOMPARE(value(), 0);
        vt.key(Up); // wraps to the last text
        QCOMPARE(value(), 2);
        vt.key(Down); // wraps to the first
        QCOMPARE(value(), 0);
        vt.key(Down);
        QCOMPARE(value(), 1);
        QVERIFY(!vt.key(Left));
        QVERIFY(!vt.key(Right));

        const VTLText caption({"x", "y"}, 0, 2);
        // These two classes refuse editing, yet the value is loaded, so editText can still render
        // it.
        QVERIFY(!caption.beginEdit(1, 0, 1));
        QVERIFY(!caption.key(Up));
        QCOMPARE(shown(caption), QByteArray("y[y]"));

        const VTCyberSize size;
        QVERIFY(!size.beginEdit(2048, 0, 4096));
        QVERIFY(!size.key(Up));
        QCOMPARE(shown(size), QByteArray("2 KiB[]"));
    }

    void dateTimeFields()
    {
        const VTDDMMCCYYhhmmss vt;
        QVERIFY(vt.beginEdit(secondsAt(2024, 2, 29, 13, 5, 9), 0, 0xFFFFFFFFu));
        // The cursor is the index of a field: 0 day, 1 month, 2 year, 3 hour, 4 minute, 5 second.
        QCOMPARE(int(VT::editCursor), 2); // the year
        QCOMPARE(shown(vt), QByteArray("29.02.2024 13:05:09[2024]"));
        QVERIFY(!vt.key(Up)); // 2025 has no 29 February
        QCOMPARE(when(), QStringLiteral("2025-02-28T13:05:09"));
        // The day was cut to 28 in 2025 and is not restored when the year passes 2024 again.
        vt.key(Down);
        vt.key(Down);
        QCOMPARE(when(), QStringLiteral("2023-02-28T13:05:09"));

        // Command 5 walks the date from the year back to the day, then the time forward.
        QVERIFY(vt.key(Jump));
        QCOMPARE(shown(vt), QByteArray("28.02.2023 13:05:09[02]"));
        QVERIFY(vt.key(Jump));
        QCOMPARE(int(VT::editCursor), 0);
        QVERIFY(vt.key(Jump));
        QCOMPARE(shown(vt), QByteArray("28.02.2023 13:05:09[13]"));
        QVERIFY(vt.key(Jump));
        QVERIFY(vt.key(Jump));
        QCOMPARE(shown(vt), QByteArray("28.02.2023 13:05:09[09]"));
        QVERIFY(!vt.key(Jump));
        QVERIFY(!vt.key(Right));
        // Five moves lead from the seconds to the day. The sixth shows that Left answers true at
        // the first field, unlike Right at the last one.
        for (int i = 0; i < 6; ++i)
            QVERIFY(vt.key(Left));
        QCOMPARE(int(VT::editCursor), 0);
    }

    // Each field wraps inside its own range without touching the next one: hour 23 up gives hour 0
    // of the same day, and year 2099 up gives 2000. Changing the month cuts the day to fit, so 31
    // March down becomes 29 February in 2000.
    void dateTimeWraps_data()
    {
        QTest::addColumn<uint>("start");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("result");
        QTest::newRow("day 31 up") << secondsAt(2001, 1, 31, 1, 2, 3) << 0 << 1 << "2001-01-01T01:02:03";
        QTest::newRow("day 1 down") << secondsAt(2000, 2, 1) << 0 << 2 << "2000-02-29T00:00:00";
        QTest::newRow("month down to leap February") << secondsAt(2000, 3, 31) << 1 << 2 << "2000-02-29T00:00:00";
        QTest::newRow("month 12 up") << secondsAt(2010, 12, 15) << 1 << 1 << "2010-01-15T00:00:00";
        QTest::newRow("month 1 down") << secondsAt(2010, 1, 31) << 1 << 2 << "2010-12-31T00:00:00";
        QTest::newRow("year 99 up") << secondsAt(2099, 12, 31, 23, 59, 59) << 2 << 1 << "2000-12-31T23:59:59";
        QTest::newRow("year 0 down") << secondsAt(2000, 3, 1) << 2 << 2 << "2099-03-01T00:00:00";
        QTest::newRow("hour 23 up") << secondsAt(2005, 5, 5, 23, 0) << 3 << 1 << "2005-05-05T00:00:00";
        QTest::newRow("minute 59 up") << secondsAt(2005, 5, 5, 10, 59) << 4 << 1 << "2005-05-05T10:00:00";
        QTest::newRow("second 0 down") << secondsAt(2005, 5, 5, 10, 0, 0) << 5 << 2 << "2005-05-05T10:00:59";
    }
    void dateTimeWraps()
    {
        QFETCH(uint, start);
        QFETCH(int, cursor);
        QFETCH(int, command);
        QFETCH(QString, result);
        const VTDDMMCCYYhhmmss vt;
        QVERIFY(vt.beginEdit(start, 0, 0xFFFFFFFFu));
        VT::editCursor = uint8_t(cursor);
        // Up and Down on a date field answer false even though the value changes.
        QVERIFY(!vt.key(uint8_t(command)));
        QCOMPARE(when(), result);
    }

    void dateTimeOtherForms()
    {
        const VTDDMMhhmm shortForm;
        QVERIFY(shortForm.beginEdit(secondsAt(2024, 7, 4, 8, 30), 0, 0xFFFFFFFFu));
        // This form has no year, so editing starts on the month.
        QCOMPARE(int(VT::editCursor), 1);
        QCOMPARE(shown(shortForm), QByteArray("04.07 08:30[07]"));
        shortForm.key(Jump);
        shortForm.key(Jump); // from the day to the hour
        QCOMPARE(shown(shortForm), QByteArray("04.07 08:30[08]"));

        const VTDateTime withWeekday(0xFF);
        QVERIFY(withWeekday.beginEdit(0, 0, 0xFFFFFFFFu));
        VT::editCursor = 0;
        int start = 0, length = 0;
        withWeekday.editText(&start, &length);
        // The weekday takes two bytes and a space, so the day starts at offset 3. Cursor 0 means
        // the day, not the weekday, which has no position of its own.
        QCOMPARE(start, 3);
        QCOMPARE(length, 2);

        const VTDateTime timeOnly(0x60);
        QVERIFY(timeOnly.beginEdit(secondsAt(2000, 1, 1, 5, 6), 0, 0xFFFFFFFFu));
        // Positions are counted over the fields in use, so here the hour is 0 and the minute 1.
        QCOMPARE(int(VT::editCursor), 0);
        QVERIFY(timeOnly.key(Jump)); // with no date fields, 5 moves right
        QCOMPARE(shown(timeOnly), QByteArray("05:06[06]"));
    }

    // The value is loaded through one object and then read and edited through another of a
    // different class. Start places the cursor for the class that receives it: for this decimal,
    // on the units.
    void oneSharedState()
    {
        const VTHex hex(0);
        const VTDec dec{0, 0, 1, 1};
        QVERIFY(hex.beginEdit(0x2A, 0, 0xFF));
        QCOMPARE(dec.toString(VT::editValue), std::string("42"));
        QVERIFY(dec.key(Start));
        QCOMPARE(shown(dec), QByteArray("42[2]"));
    }
};

// Runs the tests under QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestValueTypeEditor)
#include "tst_valuetypeeditor.moc"
