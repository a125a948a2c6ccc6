/*
 * Checks the common device class through a plain FakeLogger: how a ROM code is printed and
 * verified, what a device answers by default, and the shared helpers for passwords, thresholds,
 * modes, waits and bus access. Rows flow from each _data slot into the slot of the same name. The
 * tests share the Settings singleton, which initTestCase() points at a temporary directory before
 * use; a test that changes sensorFamily sets it to 1 at its end. Tests that wait install a virtual
 * clock, so the waits are recorded and not slept through.
 */
#include "tests/support/fakelogger.h"

#include "devices/tabletdevice.h"
#include "foundation/core/clock.h"
#include "foundation/settings.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A 16-bit sample code of 1/256 degree whose threshold code is its high byte.
double sixteenth(int raw)
{
    // One degree is 256 steps, so the high byte of a code is the whole degrees: 384 is 1.5 and its
    // high byte is 1.
    return raw / 256.0;
}
int sixteenthCode(double v)
{
    // Rounds to the nearest sample code; going down to a whole threshold happens later, in Range.
    // So 0.99 gives 253.44 and then 253, not 256.
    return int(std::lround(v * 256.0));
}

} // namespace

class TestTabletDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void romString_data();
    void romString();
    void romStringFollowsTheSetting();
    void romIsValid_data();
    void romIsValid();

    void baseAnswers();
    void baseLeavesArgumentsAlone();

    void passwordBytes_data();
    void passwordBytes();
    void isAllFF_data();
    void isAllFF();
    void thresholdCode_data();
    void thresholdCode();
    void modeCodesOfIndexes_data();
    void modeCodesOfIndexes();
    void delayMsWaitsOnTheClock();
    void busOperationsWithoutSession();

private:
    // Removed with the test object, and so still there when cleanupTestCase() resets the settings.
    QTemporaryDir m_dir;
};

void TestTabletDevice::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The directory is set before the reset, so that settings created afterwards belong to the
    // temporary directory and not to the user's own storage.
    Settings::setStorageDirForTesting(m_dir.path());
    Settings::resetForTesting();
}

void TestTabletDevice::cleanupTestCase()
{
    Settings::resetForTesting();
}

void TestTabletDevice::romString_data()
{
    QTest::addColumn<QVector<short>>("rom");
    QTest::addColumn<int>("sensorFamily");
    QTest::addColumn<QString>("text");

    const QVector<short> example = romFromHex("21 12 34 56 78 9A 00 43");
    // With the setting at 1 the bytes are printed from the last to the first, so the CRC 43 leads
    // and the family 21 ends the text.
    QTest::newRow("crc first") << example << 1 << "43009A7856341221";
    QTest::newRow("family first") << example << 0 << "21123456789A0043";
    // A negative setting counts as 0 does, not as "on".
    QTest::newRow("negative flag: family first") << example << -1 << "21123456789A0043";
    // Each byte takes two digits: 0A must not shrink to A, or the text would lose its fixed length
    // and could not be split back into bytes.
    QTest::newRow("zero padded")
        << romFromHex("0A 01 00 0F 10 A0 0B 5C") << 0 << "0A01000F10A00B5C";
    // The length comes from the code itself, so three bytes are simply reversed and an empty code
    // gives an empty text.
    QTest::newRow("short code, crc first") << romFromHex("21 0A 03") << 1 << "030A21";
    QTest::newRow("empty") << QVector<short>() << 1 << "";
    // Entries are bytes; anything above them is not printed.
    QTest::newRow("high bits dropped") << QVector<short>{-1, 0x1AB} << 0 << "FFAB";
}

void TestTabletDevice::romString()
{
    QFETCH(QVector<short>, rom);
    QFETCH(int, sensorFamily);
    QFETCH(QString, text);
    // romString() takes no argument for the order; it reads this shared setting, which is put back
    // to 1 after the check.
    Settings::instance().sensorFamily = sensorFamily;
    FakeLogger device(rom, nullptr);
    QCOMPARE(device.romString(), text);
    Settings::instance().sensorFamily = 1;
}

// The same device is printed under both settings, so a text cached at construction or at the first
// call would fail here.
void TestTabletDevice::romStringFollowsTheSetting()
{
    FakeLogger device(romFromHex("21 2B C5 FB 00 20 3B D6"), nullptr);
    Settings::instance().sensorFamily = 1;
    QCOMPARE(device.romString(), QStringLiteral("D63B2000FBC52B21"));
    Settings::instance().sensorFamily = 0;
    QCOMPARE(device.romString(), QStringLiteral("212BC5FB00203BD6"));
    Settings::instance().sensorFamily = 1;
}

void TestTabletDevice::romIsValid_data()
{
    QTest::addColumn<QVector<short>>("rom");
    QTest::addColumn<bool>("valid");

    QTest::newRow("DS1921 catalogue code") << romFromHex("21 2B C5 FB 00 20 3B D6") << true;
    QTest::newRow("example code, correct crc") << romFromHex("21 12 34 56 78 9A 00 43") << true;
    QTest::newRow("DS2401 catalogue code") << romFromHex("02 1C B8 01 00 00 00 A2") << true;
    // The bytes of the row above except the last: the CRC that fits them is 43, so C7 has to be
    // refused.
    QTest::newRow("example code, wrong crc C7")
        << romFromHex("21 12 34 56 78 9A 00 C7") << false;
    QTest::newRow("one serial bit flipped") << romFromHex("21 2B C5 FB 00 21 3B D6") << false;
    // The CRC of seven zero bytes is 0, so this code would pass a pure CRC check. It needs a
    // refusal of its own, since a line held low reads as zeros.
    QTest::newRow("all zero (crc 0)") << QVector<short>(8, 0) << false;
    QTest::newRow("seven entries") << romFromHex("21 2B C5 FB 00 20 3B") << false;
    // The first eight entries are the valid catalogue code, yet the extra one makes it invalid:
    // the length must be exactly eight.
    QTest::newRow("nine entries") << romFromHex("21 2B C5 FB 00 20 3B D6 00") << false;
    QTest::newRow("empty") << QVector<short>() << false;
    // Only the low byte of an entry counts.
    QVector<short> high = romFromHex("21 2B C5 FB 00 20 3B D6");
    // 0x012B has the low byte 2B, the same as the valid code, so the result must not change.
    high[1] = static_cast<short>(0x012B);
    QTest::newRow("high bits ignored") << high << true;
}

void TestTabletDevice::romIsValid()
{
    QFETCH(QVector<short>, rom);
    QFETCH(bool, valid);
    QCOMPARE(TabletDevice::romIsValid(rom), valid);
}

void TestTabletDevice::baseAnswers()
{
    FakeLogger d(romFromHex("21 12 34 56 78 9A 00 43"), nullptr);
    // The device starts with no session and no open read; the answers below must come without
    // either.
    QVERIFY(!d.readOpen);
    QVERIFY(d.session == nullptr);

    QVERIFY(!d.isDevice());
    QVERIFY(!d.identify());
    QVERIFY(!d.readStatus());
    QVERIFY(!d.isReadComplete());
    QVERIFY(!d.readTime().isValid());
    QVERIFY(!d.useSessionPassword());
    QVERIFY(!d.isSnapshot());

    // Presence queries.
    QVERIFY(!d.hasTemperature());
    QVERIFY(!d.hasHumidity());
    QVERIFY(!d.hasLogInfo());
    QVERIFY(!d.hasCharts());
    QVERIFY(!d.hasHistogram());
    QVERIFY(!d.hasAlarmLog());
    QVERIFY(!d.hasComment());
    QVERIFY(!d.hasPassword());
    QVERIFY(!d.hasBatteryVoltage());
    QVERIFY(!d.hasClockControl());

    // Lists and ranges.
    QVERIFY(&d.samplingModes() == &TabletDevice::emptyList);
    QVERIFY(&d.temperatureResolutions() == &TabletDevice::emptyList);
    QVERIFY(&d.humidityResolutions() == &TabletDevice::emptyList);
    QVERIFY(&d.loggingModes() == &TabletDevice::emptyList);
    QVERIFY(TabletDevice::emptyList.isEmpty());
    QVERIFY(&d.temperatureRange() == &TabletDevice::defaultRange);
    QVERIFY(&d.temperatureRangeForSettings() == &TabletDevice::defaultRange);
    QVERIFY(&d.humidityRange() == &TabletDevice::defaultRange);
    QVERIFY(&d.humidityRangeForSettings() == &TabletDevice::defaultRange);

    // Thresholds.
    for (const Alarms &a : {d.temperatureAlarms(), d.temperatureAlarmsSetting(),
                            d.humidityAlarms(), d.humidityAlarmsSetting()}) {
        // The default thresholds are 0 and 100, not a pair of zeros, so even a device without
        // thresholds gives a pair in the right order.
        QCOMPARE(a.low, 0);
        QCOMPARE(a.high, 100);
    }

    // Setters answering a text answer a null one.
    QVERIFY(d.setTemperatureAlarms(Alarms{5, 10}).isNull());
    QVERIFY(d.setHumidityAlarms(Alarms{5, 10}).isNull());
    QVERIFY(d.setInterval(60).isNull());
    QVERIFY(d.setStartDelay(60).isNull());
    QVERIFY(d.setComment(QStringLiteral("x")).isNull());
    QVERIFY(!d.setRollover(true));
    QVERIFY(!d.setHibernation(true));

    // Counts, times and the rest.
    QCOMPARE(d.capacity(), 0);
    QCOMPARE(d.capacityForSettings(), 0);
    QCOMPARE(d.missionSampleCount(), 0);
    QCOMPARE(d.totalSampleCount(), 0);
    QCOMPARE(d.interval(), 0);
    QCOMPARE(d.maxInterval(), 0);
    QCOMPARE(d.startDelay(), 0);
    QCOMPARE(d.loggingMode(), TabletDevice::LoggingBoth);
    QCOMPARE(d.commentMaxLength(), 0);
    QCOMPARE(d.currentTemperature(), 0.0);
    QCOMPARE(d.currentHumidity(), 0.0);
    QVERIFY(!d.measurementStart().isValid());
    QVERIFY(!d.plannedBufferFull().isValid());
    QVERIFY(!d.chartStart().isValid());
    QCOMPARE(d.chartCount(), 0);
    // With a chart count of 0 even index 0 is out of range; it and a negative index give null, so
    // a caller has to test the pointer.
    QVERIFY(d.chart(0) == nullptr);
    QVERIFY(d.chart(-1) == nullptr);
    QVERIFY(d.histogramName().isNull());
    QVERIFY(d.histogramBins() == nullptr);
    QVERIFY(d.histogramRanges() == nullptr);
    QVERIFY(d.alarmLog() == nullptr);
    QVERIFY(d.comment().isNull());
}

void TestTabletDevice::baseLeavesArgumentsAlone()
{
    FakeLogger d(romFromHex("21 12 34 56 78 9A 00 43"), nullptr);
    // Starting values that a reset to false or 0 would visibly change. On failure the caller's
    // variables have to stay as they were.
    bool complete = true;
    int percent = 42;
    QVERIFY(!d.readNext(&complete, &percent));
    QCOMPARE(complete, true);
    QCOMPARE(percent, 42);
    // Both output pointers may be null.
    QVERIFY(!d.readNext(nullptr, nullptr));

    QString error = QStringLiteral("untouched");
    // The error text is left alone too, so 0.0 with an unchanged text is all the caller gets from
    // a device that cannot measure its battery.
    QCOMPARE(d.batteryVoltage(&error), 0.0);
    QCOMPARE(error, QStringLiteral("untouched"));
}

void TestTabletDevice::passwordBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // An empty password is eight FF bytes and not eight zeros, unlike the padding of a short one
    // in the next row.
    QTest::newRow("empty: blank password") << QString() << QByteArray(8, '\xFF');
    // The size is given because the literal has zero bytes inside; without it QByteArray would
    // stop at the first one and hold just three bytes.
    QTest::newRow("abc") << "abc" << QByteArray("abc\0\0\0\0\0", 8);
    QTest::newRow("seven") << "abcdefg" << QByteArray("abcdefg\0", 8);
    QTest::newRow("eight fill all") << "abcdefgh" << QByteArray("abcdefgh");
    // Characters past the eighth are dropped without a sign, so this password and the one in the
    // row above give the same bytes.
    QTest::newRow("nine cut") << "abcdefghi" << QByteArray("abcdefgh");
    QTest::newRow("cyrillic in cp1251")
        << QString::fromUtf8("пароль") << QByteArray("\xEF\xE0\xF0\xEE\xEB\xFC\0\0", 8);
}

void TestTabletDevice::passwordBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const ByteVector got = TabletDevice::passwordBytes(text);
    QCOMPARE(got.size(), 8);
    // The length is passed along for the same reason as in the rows: zero padding would otherwise
    // end the text early.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(got.constData()), got.size()), bytes);
}

void TestTabletDevice::isAllFF_data()
{
    QTest::addColumn<ByteVector>("bytes");
    QTest::addColumn<bool>("allFF");
    // No byte differs from FF, so an empty block counts as all FF. A caller for whom empty means
    // "nothing read" has to check the size itself.
    QTest::newRow("empty") << ByteVector() << true;
    QTest::newRow("one FF") << ByteVector{0xFF} << true;
    QTest::newRow("one FE") << ByteVector{0xFE} << false;
    QTest::newRow("32 FF") << ByteVector(32, 0xFF) << true;
    ByteVector last(32, 0xFF);
    // The only different byte is the very last, so a check that stops short of the end would miss
    // it.
    last[31] = 0x00;
    QTest::newRow("last byte 00") << last << false;
}

void TestTabletDevice::isAllFF()
{
    QFETCH(ByteVector, bytes);
    QFETCH(bool, allFF);
    QCOMPARE(TabletDevice::isAllFF(bytes), allFF);
}

void TestTabletDevice::thresholdCode_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("back");
    QTest::newRow("whole") << 1.0 << 1 << 1.0;
    // 0.99 * 256 rounds to 253, which is below 256, so the threshold code is 0 and reads back as
    // 0.0.
    QTest::newRow("just below whole") << 0.99 << 0 << 0.0;
    // 25.9 * 256 rounds to 6630, that is 25 * 256 + 230. The 230 is lost, and the code 25 reads
    // back as 25.0.
    QTest::newRow("high byte only") << 25.9 << 25 << 25.0;
    // A negative code rounds towards minus infinity, as an arithmetic shift does.
    QTest::newRow("just below zero") << -0.2 << -1 << -1.0;
    // -2.0 is exactly -512, or -2 * 256, so nothing is rounded. The row above has -51, which goes
    // down to -1 and not up to 0.
    QTest::newRow("negative whole") << -2.0 << -2 << -2.0;
}

// The threshold code of a value is the code whose threshold value is the nearest at or
// below it.
void TestTabletDevice::thresholdCode()
{
    QFETCH(double, value);
    // The 8 is the number of low bits that separate a sample code from its threshold code; the
    // ranges with a 0 there use one code for both.
    const TabletDevice::Range range(-40, 85, 1.0 / 256, -40, 85, 8, false, sixteenth, sixteenthCode);
    QTEST(range.thresholdCode(value), "code");
    // Goes back through the code, so the result is the threshold really set and not the value
    // asked for: 25.9 comes back as 25.0.
    QTEST(range.thresholdValue(range.thresholdCode(value)), "back");
}

void TestTabletDevice::modeCodesOfIndexes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("logging");
    QTest::addColumn<int>("resolution");
    const int both = TabletDevice::LoggingBoth;
    const int temperature = TabletDevice::LoggingTemperatureOnly;
    const int humidity = TabletDevice::LoggingHumidityOnly;
    const int low = TabletDevice::Resolution8Bit;
    const int high = TabletDevice::Resolution16Bit;
    // The extreme ints show that any number is accepted. Below 0, both functions fall back to
    // their first code.
    QTest::newRow("lowest") << std::numeric_limits<int>::min() << both << low;
    QTest::newRow("none chosen") << -1 << both << low;
    QTest::newRow("0") << 0 << both << low;
    QTest::newRow("1") << 1 << temperature << high;
    // The two functions part here: 2 is a logging mode of its own, but for the resolution anything
    // from 1 up is the high one.
    QTest::newRow("2") << 2 << humidity << high;
    // Past the last logging mode the answer goes back to both, and is not held at humidity only as
    // a clamp would do.
    QTest::newRow("3") << 3 << both << high;
    QTest::newRow("7") << 7 << both << high;
    QTest::newRow("highest") << std::numeric_limits<int>::max() << both << high;
}

// A number from outside becomes a code as the setters always took it.
void TestTabletDevice::modeCodesOfIndexes()
{
    QFETCH(int, index);
    QTEST(int(TabletDevice::loggingModeAt(index)), "logging");
    QTEST(int(TabletDevice::resolutionAt(index)), "resolution");
}

void TestTabletDevice::delayMsWaitsOnTheClock()
{
    vl::VirtualClock clock;
    // Declared after the clock, so it is destroyed first and the clock outlives its use as the
    // current one.
    vl::ClockScope scope(&clock);
    const qint64 start = clock.currentMSecsSinceEpoch();
    TabletDevice::delayMs(1100);
    TabletDevice::delayMs(0);
    TabletDevice::delayMs(-5);
    // Only the positive wait reaches the clock. Zero and negative values leave no entry and do not
    // turn the time back.
    QCOMPARE(clock.waits(), QVector<qint64>{1100});
    QCOMPARE(clock.currentMSecsSinceEpoch() - start, qint64(1100));
}

void TestTabletDevice::busOperationsWithoutSession()
{
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    FakeLogger d(romFromHex("21 12 34 56 78 9A 00 43"), nullptr);

    // The expected warning has to be announced before the call that gives it, with its exact text;
    // the test fails if it does not come.
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::select: session nullptr;");
    QVERIFY(!d.select());
    QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::reselect: session nullptr;");
    QVERIFY(!d.reselect());
    uchar in = 0x5A;
    QVERIFY(!d.touchByte(0xFF, &in));
    // A failed exchange must leave the caller's byte alone, so its value says nothing about
    // success; only the returned bool does.
    QCOMPARE(in, uchar(0x5A));
    QVERIFY(!d.writeByte(0x00));
    QVERIFY(!d.setStrongPullup(1));

    // One announcement is used up by one message, so eight are needed for the eight attempts of
    // selectRetry().
    for (int i = 0; i < 8; ++i)
        QTest::ignoreMessage(QtWarningMsg, "Warning: TabletDevice::select: session nullptr;");
    QVERIFY(!d.selectRetry());
    // A wait of 100 ms follows each of the eight attempts, the last one included, so giving up
    // takes 800 ms of clock time.
    QCOMPARE(clock.waits(), QVector<qint64>(8, 100));
}

QTEST_GUILESS_MAIN(TestTabletDevice)
#include "tst_tabletdevice.moc"
