/*
 * Checks how temperature, humidity and other channel values, and durations, are turned into
 * display text. The temperature and humidity formats are process-wide objects whose unit and
 * decimals the channel functions read, so each formatting case sets them before comparing. The
 * first slot is the exception: it reads the initial settings and has to run before anything
 * changes them. Duration cases depend on their argument alone and cover both int and 64-bit input.
 */
#include "foundation/channelformat.h"
#include "foundation/durationtext.h"
#include "foundation/humidityformat.h"
#include "foundation/temperatureformat.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestFormats : public QObject
{
    Q_OBJECT

    static void setFormats(int unit, int tDecimals, int hDecimals)
    {
        // These writes outlast the calling slot, so a case that relies on a format has to set it
        // itself and not count on the defaults.
        TemperatureFormat::instance().unit = unit;
        TemperatureFormat::instance().decimals = tDecimals;
        HumidityFormat::instance().decimals = hDecimals;
    }

private slots:
    // Must stay the first slot: Qt Test runs slots in declaration order, and later ones overwrite
    // the settings read here.
    void initialFormats()
    {
        // Nothing has touched the objects yet in this process.
        QCOMPARE(TemperatureFormat::instance().unit, 0);
        QCOMPARE(TemperatureFormat::instance().decimals, 2);
        QCOMPARE(HumidityFormat::instance().unit, 0);
        QCOMPARE(HumidityFormat::instance().decimals, 2);
        QCOMPARE(channelValueText(20.0, 1), QStringLiteral("20.00"));
        QCOMPARE(channelValueText(45.0, 2), QStringLiteral("45.00"));
        QCOMPARE(channelUnitText(1), QString::fromUtf8("°C"));
        // Both calls must return the same object, otherwise a setting written through one would
        // not be seen through the other.
        QCOMPARE(&TemperatureFormat::instance(), &TemperatureFormat::instance());
    }

    void temperature_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("celsius");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("delta"); // deltaText of the same number
        QTest::addColumn<QString>("unitText");

        const QString c = QString::fromUtf8("°C"), f = QString::fromUtf8("°F"), k = "K";
        QTest::newRow("C 20") << 0 << 2 << 20.0 << "20.00" << "20.00" << c;
        // Rounding to zero keeps the minus sign: -0.04 with one decimal is shown as -0.0.
        QTest::newRow("C -0.04 1 dec") << 0 << 1 << -0.04 << "-0.0" << "-0.0" << c;
        QTest::newRow("C 4 dec") << 0 << 4 << -40.0625 << "-40.0625" << "-40.0625" << c;
        // A value gets scale and offset, 20 * 9 / 5 + 32 = 68, while a difference gets the scale
        // alone, 20 * 9 / 5 = 36.
        QTest::newRow("F 20") << 1 << 2 << 20.0 << "68.00" << "36.00" << f;
        QTest::newRow("F 0.5") << 1 << 2 << 0.5 << "32.90" << "0.90" << f;
        QTest::newRow("F -40") << 1 << 1 << -40.0 << "-40.0" << "-72.0" << f;
        QTest::newRow("F 37") << 1 << 3 << 37.0 << "98.600" << "66.600" << f;
        // Kelvin only shifts the value by 273.15, so a difference reads the same as in Celsius.
        QTest::newRow("K 20") << 2 << 2 << 20.0 << "293.15" << "20.00" << k;
        QTest::newRow("K 0.5") << 2 << 2 << 0.5 << "273.65" << "0.50" << k;
        QTest::newRow("K absolute zero") << 2 << 3 << -273.15 << "0.000" << "-273.150" << k;
        // Unit numbers other than 1 and 2 fall back to Celsius, both for the number and for the
        // unit text.
        QTest::newRow("unit 3 like C") << 3 << 2 << 20.0 << "20.00" << "20.00" << c;
        QTest::newRow("unit -1 like C") << -1 << 1 << 12.25 << "12.3" << "12.3" << c;
        // Multiplying the largest double by 9 overflows to infinity, which is printed as inf and
        // not treated as an error.
        QTest::newRow("F huge") << 1 << 1 << std::numeric_limits<double>::max() << "inf"
                                << "inf" << f;
    }

    void temperature()
    {
        QFETCH(int, unit);
        QFETCH(int, decimals);
        QFETCH(double, celsius);
        QFETCH(QString, text);
        QFETCH(QString, delta);
        QFETCH(QString, unitText);
        setFormats(unit, decimals, 2);
        const TemperatureFormat &t = TemperatureFormat::instance();
        QCOMPARE(t.text(celsius), text);
        QCOMPARE(t.deltaText(celsius), delta);
        QCOMPARE(t.unitText(), unitText);
        // Channel 1 is the temperature channel, so the generic functions must agree with the
        // format object under the same settings.
        QCOMPARE(channelValueText(celsius, 1), text);
        QCOMPARE(channelDeltaText(celsius, 1), delta);
        QCOMPARE(channelUnitText(1), unitText);
        QCOMPARE(channelToDisplay(celsius, 1), t.toDisplay(celsius));
        // The raw text of an already converted value converts nothing.
        QCOMPARE(channelRawText(celsius, 1), QString::number(celsius, 'f', decimals));
    }

    void conversionsBack_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("shown");
        QTest::addColumn<double>("celsius");
        // The offset comes off before scaling: (68 - 32) * 5 / 9 = 20.
        QTest::newRow("F 68") << 1 << 68.0 << 20.0;
        QTest::newRow("F 32") << 1 << 32.0 << 0.0;
        QTest::newRow("F -40") << 1 << -40.0 << -40.0;
        QTest::newRow("K 293.15") << 2 << 293.15 << 20.0;
        QTest::newRow("K 0") << 2 << 0.0 << -273.15;
        QTest::newRow("C") << 0 << 12.5 << 12.5;
        // An unknown unit passes the number through unchanged in this direction too.
        QTest::newRow("unit 9") << 9 << 12.5 << 12.5;
    }

    void conversionsBack()
    {
        QFETCH(int, unit);
        QFETCH(double, shown);
        QFETCH(double, celsius);
        setFormats(unit, 2, 2);
        const TemperatureFormat &t = TemperatureFormat::instance();
        QCOMPARE(t.fromDisplay(shown), celsius);
        // Going through Kelvin can lose the last bits of a double; QCOMPARE allows a small
        // relative difference, so the round trip still matches.
        QCOMPARE(t.fromDisplay(t.toDisplay(celsius)), celsius);
    }

    void exactOperationOrder()
    {
        // (x * 9 / 5) + 32 and (x - 32) * 5 / 9, each step in double.
        setFormats(1, 2, 2);
        const double x = 0.1;
        // Plain == is used on purpose: the tolerance of QCOMPARE would hide a changed order of
        // operations, such as multiplying by a precomputed 1.8.
        QVERIFY(TemperatureFormat::instance().toDisplay(x) == x * 9.0 / 5.0 + 32.0);
        QVERIFY(TemperatureFormat::instance().fromDisplay(x) == (x - 32.0) * 5.0 / 9.0);
        setFormats(2, 2, 2);
        QVERIFY(TemperatureFormat::instance().fromDisplay(x) == x - 273.15);
    }

    void nanTemperature()
    {
        setFormats(1, 2, 2);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // NaN is not equal even to itself, so the result is tested with isnan and not compared.
        QVERIFY(std::isnan(TemperatureFormat::instance().toDisplay(nan)));
        QCOMPARE(TemperatureFormat::instance().text(nan), QStringLiteral("nan"));
    }

    void humidityAndGeneric_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("hDecimals");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unitText");
        QTest::addColumn<QString>("name");
        const QString h = QString::fromUtf8("Влажность"), g = QString::fromUtf8("Единицы");
        QTest::newRow("humidity 1 dec") << 2 << 1 << 45.0 << "45.0" << "%" << h;
        // Rounding may carry into a new digit: 99.99996 with four decimals becomes 100.0000, with
        // no clamping to 100.
        QTest::newRow("humidity 4 dec") << 2 << 4 << 99.99996 << "100.0000" << "%" << h;
        QTest::newRow("humidity negative") << 2 << 2 << -0.5 << "-0.50" << "%" << h;
        // Channels other than 1 and 2 use two decimals whatever the humidity setting is; here it
        // is 4 and the text is still 2.50.
        QTest::newRow("channel 7") << 7 << 4 << 2.5 << "2.50" << "" << g;
        QTest::newRow("channel 0") << 0 << 1 << 2.5 << "2.50" << "" << g;
        // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not
        // 1.01.
        QTest::newRow("channel -1") << -1 << 1 << 1.005 << "1.00" << "" << g;
    }

    void humidityAndGeneric()
    {
        QFETCH(int, channel);
        QFETCH(int, hDecimals);
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(QString, unitText);
        QFETCH(QString, name);
        setFormats(1, 3, hDecimals); // Fahrenheit must not leak into other channels
        QCOMPARE(channelValueText(value, channel), text);
        // Only temperature has an offset between value and difference; for these channels value,
        // delta and raw text are the same.
        QCOMPARE(channelDeltaText(value, channel), text);
        QCOMPARE(channelRawText(value, channel), text);
        QCOMPARE(channelToDisplay(value, channel), value);
        QCOMPARE(channelUnitText(channel), unitText);
        QVERIFY(channelUnitText(channel).isEmpty() == unitText.isEmpty());
        QCOMPARE(channelName(channel), name);
        // The humidity object is compared directly only for channel 2, since the other channels do
        // not follow its decimals.
        if (channel == 2) {
            QCOMPARE(HumidityFormat::instance().text(value), text);
            QCOMPARE(HumidityFormat::instance().unitText(), QStringLiteral("%"));
            QCOMPARE(HumidityFormat::instance().fromDisplay(value), value);
        }
    }

    void temperatureName()
    {
        QCOMPARE(channelName(1), QString::fromUtf8("Температура"));
    }

    void duration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // Seconds are always shown, so zero is not an empty text.
        QTest::newRow("0") << 0 << "00с";
        QTest::newRow("1") << 1 << "01с";
        QTest::newRow("59") << 59 << "59с";
        QTest::newRow("60") << 60 << "01м 00с";
        QTest::newRow("3599") << 3599 << "59м 59с";
        // Once a larger unit appears, the smaller ones follow even when they are zero. Hours,
        // minutes and seconds are padded to two digits, days are not.
        QTest::newRow("3600") << 3600 << "01ч 00м 00с";
        QTest::newRow("3601") << 3601 << "01ч 00м 01с";
        QTest::newRow("86399") << 86399 << "23ч 59м 59с";
        QTest::newRow("86400") << 86400 << "1д 00ч 00м 00с";
        // 90061 = 86400 + 3600 + 60 + 1, one of each unit, so a mix-up between units would show.
        QTest::newRow("90061") << 90061 << "1д 01ч 01м 01с";
        QTest::newRow("864000") << 864000 << "10д 00ч 00м 00с";
        QTest::newRow("365 days") << 365 * 86400 << "365д 00ч 00м 00с";
        // The sign is dropped: -90 reads the same as 90.
        QTest::newRow("-90") << -90 << "01м 30с";
        QTest::newRow("-1") << -1 << "01с";
        QTest::newRow("int max") << std::numeric_limits<int>::max() << "24855д 03ч 14м 07с";
        // The magnitude of the smallest int is 2147483648, one more than an int can hold, so it
        // ends in 08 seconds where the largest int ends in 07.
        QTest::newRow("int min") << std::numeric_limits<int>::min() << "24855д 03ч 14м 08с";
    }

    void duration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds), text);
    }

    // Durations worked out from a stored count and interval exceed an int.
    void duration64_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "00с";
        QTest::newRow("90061") << qint64(90061) << "1д 01ч 01м 01с";
        // The first value past the int range; cut down to 32 bits it would turn negative.
        QTest::newRow("int max + 1") << qint64(2147483648LL) << "24855д 03ч 14м 08с";
        // The first factor is qint64 so that the product is formed in 64 bits: 8051589180 s is
        // 93189 days and 59580 s, that is 16 h 33 min.
        QTest::newRow("8191 x 982980 s") << qint64(8191) * 982980 << "93189д 16ч 33м 00с";
        QTest::newRow("int max squared")
            << qint64(2147483647LL) * 2147483647LL << "53375995533940д 01ч 16м 49с";
        QTest::newRow("-86400") << qint64(-86400) << "1д 00ч 00м 00с";
        QTest::newRow("int64 max") << std::numeric_limits<qint64>::max()
                                   << "106751991167300д 15ч 30м 07с";
        // As with int, the magnitude of the minimum does not fit the signed type, so the text must
        // be one second longer than for the maximum.
        QTest::newRow("int64 min") << std::numeric_limits<qint64>::min()
                                   << "106751991167300д 15ч 30м 08с";
    }

    void duration64()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds), text);
    }
};

// Runs the slots without a GUI application object; the moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
