// Decoding of DS1921 memory images built by hand (no bus), and the staged settings.

#include "devices/ds1921/tabletdevice_ds1921.h"
#include "devices/tabletdevicefactory.h"
#include "foundation/core/clock.h"
#include "tests/support/imagefields.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"
#include "tests/support/zonecheck.h"

#include <QtTest>

#include <memory>

namespace {

using Image = QVector<uchar>;

// The model is told by bytes 5 and 6, so just these vary. Byte 0 is the family code that
// createFromData requires; the last byte stays 0, and a device is still created from such a ROM.
QVector<short> romWithKey(int r5, int r6)
{
    return QVector<short>{0x21, 0x11, 0x22, 0x33, 0x44, short(r5), short(r6), 0x00};
}

// The pair 0x20, 0x3B selects the Z and 0x2F, 0x4F the H. Other pairs tried here, such as 0x00,
// 0x00 and 0x40, 0x15, give the G.
const QVector<short> kRomG = romWithKey(0x00, 0x00);
const QVector<short> kRomZ = romWithKey(0x20, 0x3B);
const QVector<short> kRomH = romWithKey(0x2F, 0x4F);

// A complete image of a stopped mission: clock 2024-05-06 10:20:35, stamp 2024-05-06 08:00,
// the given sample count and rate, log byte k = k mod 251.
Image missionImage(int samples, int rateMinutes, bool rollover)
{
    // The clock is stored as seconds, minutes, hours from 0x200 and day, month, year from 0x204;
    // 0x203 between them stays 0. The status byte at 0x214 also stays 0, meaning neither running
    // nor cleared, which is what makes the mission a stopped one.
    Image image(0x2000, 0);
    putBcd(image, 0x200, {35, 20, 10});
    putBcd(image, 0x204, {6, 5, 24});
    image[0x20B] = 60;
    image[0x20C] = 200;
    image[0x20D] = static_cast<uchar>(rateMinutes);
    image[0x20E] = rollover ? 0x08 : 0x00;
    putBcd(image, 0x215, {0, 8, 6, 5, 24});
    putU24(image, 0x21A, samples);
    // The total differs from the mission count by 100, so a decoder that mixes up the two counters
    // is caught.
    putU24(image, 0x21D, samples + 100);
    // 251 does not divide 2048, so the pattern breaks where the log wraps: byte 2047 holds 39 and
    // byte 0 holds 0. A series that starts at the wrong byte therefore shows. The largest value,
    // 250, is still inside the G's raw range.
    for (int k = 0; k < 2048; ++k)
        image[0x1000 + k] = static_cast<uchar>(k % 251);
    return image;
}

// Takes the image by value because createFromData empties the vector it is given on success; the
// caller's image can be changed and used again. The result is null if creation was refused.
std::unique_ptr<TabletDevice_DS1921> fromImage(Image image, const QVector<short> &rom = kRomG)
{
    TabletDevice *device = TabletDevice_DS1921::createFromData(rom, image);
    return std::unique_ptr<TabletDevice_DS1921>(static_cast<TabletDevice_DS1921 *>(device));
}

} // namespace

// Each test makes its own device through createFromData, which decodes the image at once, so the
// getters can be checked straight away. These devices have no session: settings are merely staged
// in the object, and whatever needs the bus has to fail.
class TestDs1921Decode : public QObject
{
    Q_OBJECT

private slots:
    void hours_data();
    void hours();
    void clockFromImage();
    void variants_data();
    void variants();
    void createFromData_data();
    void createFromData();
    void registeredWithTheFactory();
    void registerFlags();
    void seriesAndTimes_data();
    void seriesAndTimes();
    void alarmEpisodes();
    void clearedMemory();
    void missionStartEstimate_data();
    void missionStartEstimate();
    void zeroRateWithSamples();
    void corruptCountersStayInside();
    void clearDataKeepsRegisters();
    void setInterval_data();
    void setInterval();
    void setStartDelay_data();
    void setStartDelay();
    void setTemperatureAlarms_data();
    void setTemperatureAlarms();
    void plannedTimes();
    void noBusWithoutSession();
};

// Bit 6 selects the 12-hour form, where bit 5 means PM and the rest is the BCD hour: 0x69 is 9 PM,
// so 21. 12 counts as 0 before PM is added, so 0x52 gives 0 and 0x72 gives 12. In the 24-hour form
// bit 5 belongs to the tens digit, as in 0x23.
void TestDs1921Decode::hours_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("hour");
    QTest::newRow("24h 00") << 0x00 << 0;
    QTest::newRow("24h 12") << 0x12 << 12;
    QTest::newRow("24h 23") << 0x23 << 23;
    QTest::newRow("12h 12 AM") << 0x52 << 0;
    QTest::newRow("12h 1 AM") << 0x41 << 1;
    QTest::newRow("12h 11 AM") << 0x51 << 11;
    QTest::newRow("12h 12 PM") << 0x72 << 12;
    QTest::newRow("12h 1 PM") << 0x61 << 13;
    QTest::newRow("12h 9 PM") << 0x69 << 21;
    QTest::newRow("12h 11 PM") << 0x71 << 23;
}

void TestDs1921Decode::hours()
{
    QFETCH(int, byte);
    QFETCH(int, hour);
    QCOMPARE(TabletDevice_DS1921::decodeHour(static_cast<uchar>(byte)), hour);

    // The same rule holds for the clock and for the mission stamp.
    Image image = missionImage(5, 10, false);
    // 0x202 is the hour of the clock and 0x216 the hour of the mission stamp; the other fields
    // keep the values of missionImage.
    image[0x202] = static_cast<uchar>(byte);
    image[0x216] = static_cast<uchar>(byte);
    auto device = fromImage(image);
    QVERIFY(device);
    QCOMPARE(device->deviceTime(), utc(2024, 5, 6, hour, 20, 35));
    QCOMPARE(device->missionStart(), utc(2024, 5, 6, hour, 0));
}

void TestDs1921Decode::clockFromImage()
{
    Image image = missionImage(5, 10, false);
    image[0x205] = 0x92; // century bit and bit 6 ignored: December
    auto device = fromImage(image);
    QVERIFY(device);
    QCOMPARE(device->deviceTime(), utc(2024, 12, 6, 10, 20, 35));
    QCOMPARE(device->deviceTime().timeSpec(), Qt::UTC);

    image = missionImage(5, 10, false);
    // Only day and month are replaced, the year stays 24. The digits are valid BCD, so it is the
    // calendar check that must reject the date.
    putBcd(image, 0x204, {31, 2}); // 31 February
    device = fromImage(image);
    QVERIFY(device);
    QVERIFY(!device->deviceTime().isValid());

    image = missionImage(5, 10, false);
    // The low digit is A; the whole time becomes invalid rather than being read as some other
    // second.
    image[0x200] = 0x5A; // not BCD
    device = fromImage(image);
    QVERIFY(!device->deviceTime().isValid());
}

void TestDs1921Decode::variants_data()
{
    QTest::addColumn<QVector<short>>("rom");
    QTest::addColumn<QString>("model");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("resolution");
    QTest::addColumn<int>("rawMin");
    QTest::addColumn<int>("rawMax");
    QTest::addColumn<double>("bin0From");
    QTest::addColumn<double>("bin0To");
    QTest::addColumn<double>("bin63From");
    QTest::addColumn<double>("bin63To");

    // The G converts as raw / 2 - 40. Bin 63 starts at raw 252, which is 86.0 and above the
    // range's maximum of 85.0, so bin limits are not clamped to the measuring range.
    QTest::newRow("G") << kRomG << "DI-1G (DS1921G-F5)" << -40.0 << 85.0 << 0.5 << 0 << 250
                       << -40.0 << -38.5 << 86.0 << 87.5;
    QTest::newRow("G, other key") << romWithKey(0x40, 0x15) << "DI-1G (DS1921G-F5)" << -40.0
                                  << 85.0 << 0.5 << 0 << 250 << -40.0 << -38.5 << 86.0 << 87.5;
    // Z and H have steps of 1/8 degree and a raw range that starts at 4: for the Z, raw / 8 - 5.5
    // gives -5.5 for code 0 and -5.0 for code 4.
    QTest::newRow("Z") << kRomZ << "DI-1Z (DS1921Z-F5)" << -5.0 << 26.0 << 0.125 << 4 << 252
                       << -5.5 << -5.125 << 26.0 << 26.375;
    // The serial bytes differ from those of romWithKey, and the model is still the Z because bytes
    // 5 and 6 match.
    QTest::newRow("Z, datasheet ROM") << QVector<short>{0x21, 0x2B, 0xC5, 0xFB, 0x00, 0x20, 0x3B, 0xD6}
                                      << "DI-1Z (DS1921Z-F5)" << -5.0 << 26.0 << 0.125 << 4
                                      << 252 << -5.5 << -5.125 << 26.0 << 26.375;
    QTest::newRow("H") << kRomH << "DI-1H (DS1921H-F5)" << 15.0 << 46.0 << 0.125 << 4 << 252
                       << 14.5 << 14.875 << 46.0 << 46.375;
}

void TestDs1921Decode::variants()
{
    QFETCH(QVector<short>, rom);
    QFETCH(QString, model);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, resolution);
    QFETCH(int, rawMin);
    QFETCH(int, rawMax);
    QFETCH(double, bin0From);
    QFETCH(double, bin0To);
    QFETCH(double, bin63From);
    QFETCH(double, bin63To);

    Image image = missionImage(3, 10, false);
    // 0x211 holds the current temperature; the top raw code must come back as the maximum of the
    // range.
    image[0x211] = static_cast<uchar>(rawMax);
    auto device = fromImage(image, rom);
    QVERIFY(device);
    QCOMPARE(device->modelName(), model);
    QCOMPARE(device->familyName(), QStringLiteral("DI-1 (DS1921)"));
    const TabletDevice::Range &r = device->temperatureRange();
    // Addresses are compared: both getters must return the same object, not two equal ranges.
    QCOMPARE(&device->temperatureRangeForSettings(), &r);
    QCOMPARE(r.min, min);
    QCOMPARE(r.max, max);
    QCOMPARE(r.resolution, resolution);
    QCOMPARE(r.rawMin, rawMin);
    QCOMPARE(r.rawMax, rawMax);
    // The raw limits are the ends of the measuring range.
    QCOMPARE(r.sampleValue(rawMin), min);
    QCOMPARE(r.sampleValue(rawMax), max);
    QCOMPARE(r.rawCode(min), rawMin);
    QCOMPARE(r.rawCode(max), rawMax);
    // A few steps above the minimum, so that a wrong scale or a cut in the inverse conversion
    // shows even where both ends are right.
    QCOMPARE(r.rawCode(min + 3 * resolution), rawMin + 3);
    QCOMPARE(device->currentTemperature(), max);
    // The image holds the thresholds 60 and 200, yet the staged ones start at the ends of the
    // range: decoding does not copy the registers into the settings.
    QCOMPARE(device->temperatureAlarmsSetting(), (Alarms{rawMin, rawMax}));

    const QVector<QPair<double, double>> *ranges = device->histogramRanges();
    QVERIFY(ranges);
    QCOMPARE(ranges->size(), 64);
    QCOMPARE(ranges->first().first, bin0From);
    QCOMPARE(ranges->first().second, bin0To);
    QCOMPARE(ranges->last().first, bin63From);
    QCOMPARE(ranges->last().second, bin63To);
    // Bin i holds the raw codes 4i to 4i + 3.
    for (int i = 0; i < 64; ++i) {
        QCOMPARE(ranges->at(i).first, r.sampleValue(4 * i));
        QCOMPARE(ranges->at(i).second, r.sampleValue(4 * i + 3));
    }
}

void TestDs1921Decode::createFromData_data()
{
    // The complete image is 8192 bytes. One byte less is refused, while a longer image is accepted
    // and cut to that size.
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("created");
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("registers only") << 0x220 << false;
    QTest::newRow("one short") << 8191 << false;
    QTest::newRow("exact") << 8192 << true;
    QTest::newRow("long") << 9000 << true;
    QTest::newRow("double") << 16384 << true;
}

void TestDs1921Decode::createFromData()
{
    QFETCH(int, size);
    QFETCH(bool, created);

    Image full = missionImage(40, 10, false);
    Image image = full;
    image.resize(size);
    // Marks the surplus bytes with a value other than 0, so the comparison with the full image
    // below would notice if they were kept. For short sizes the loop does not run.
    for (int i = 0x2000; i < size; ++i)
        image[i] = 0xEE;
    const Image before = image;

    TabletDevice *device = TabletDevice_DS1921::createFromData(kRomG, image);
    // Owns the device from here on, so it is freed on the early return and on a failed check too;
    // a null pointer is fine.
    std::unique_ptr<TabletDevice> owner(device);
    QCOMPARE(device != nullptr, created);
    if (!created) {
        QCOMPARE(image, before); // a refused image is left to the caller
        return;
    }
    QVERIFY(image.isEmpty()); // taken over
    QVERIFY(!device->identify()); // no session: never on the bus
    QVERIFY(device->isReadComplete());
    QCOMPARE(device->rawData().size(), 8192);
    QCOMPARE(device->rawData(), full);
    QCOMPARE(device->missionSampleCount(), 40);
    QCOMPARE(device->chart(0)->values.size(), 40);

    // Nothing to read: the first step reports completion without bus traffic.
    bool complete = false;
    // Starts at a value that is no percentage, so the 100 below must have been written by
    // readNext.
    int percent = -1;
    QVERIFY(device->readNext(&complete, &percent));
    QVERIFY(complete);
    QCOMPARE(percent, 100);

    // Wrong family or ROM length: nothing is made.
    Image other = full;
    // Everything but the family code is right, so the refusal can only come from that byte.
    QVector<short> rom41 = kRomG;
    rom41[0] = 0x41;
    QVERIFY(!TabletDevice_DS1921::createFromData(rom41, other));
    QVERIFY(!TabletDevice_DS1921::createFromData(kRomG.mid(0, 7), other));
    // Both refusals must leave the image whole, so the caller can still offer it elsewhere.
    QCOMPARE(other.size(), 8192);
}

void TestDs1921Decode::registeredWithTheFactory()
{
    Image image = missionImage(12, 10, false);
    // Only the ROM and the image are passed in and the test registers nothing itself, so the
    // factory must already know the driver when the test starts.
    std::unique_ptr<TabletDevice> device(
        TabletDeviceFactory::instance().createFromData(kRomH, image));
    QVERIFY(dynamic_cast<TabletDevice_DS1921 *>(device.get()));
    QCOMPARE(device->modelName(), QStringLiteral("DI-1H (DS1921H-F5)"));
    QCOMPARE(device->missionSampleCount(), 12);
}

void TestDs1921Decode::registerFlags()
{
    TabletDevice_DS1921::ControlReg c;
    c.fromByte(0x00);
    QVERIFY(c.oscillatorOn);
    QCOMPARE(int(c.toByte()), 0x00);
    // Each writable bit alone, then all of them together as 0xDF. A flag mapped to the wrong bit
    // in just one direction would fail the round trip.
    for (int b : {0x80, 0x40, 0x10, 0x08, 0x04, 0x02, 0x01, 0xDF}) {
        c.fromByte(static_cast<uchar>(b));
        QCOMPARE(int(c.toByte()), b);
    }
    c.fromByte(0xFF); // bit 5 is never written
    QCOMPARE(int(c.toByte()), 0xDF);
    // Bit 7 has the opposite sense: set means the oscillator is off, which is why a byte of 0x00
    // gives oscillatorOn as true.
    QVERIFY(!c.oscillatorOn);

    TabletDevice_DS1921::StatusReg s;
    s.fromByte(0x00);
    // Bit 7 is stored inverted here too, so a byte of 0 sets the flag and toByte must turn it
    // back.
    QVERIFY(s.notBit7);
    QCOMPARE(int(s.toByte()), 0x00);
    s.fromByte(0xFF); // bit 3 is never written
    QCOMPARE(int(s.toByte()), 0xF7);
    s.fromByte(0x20);
    QVERIFY(s.missionInProgress);
    QVERIFY(!s.memoryCleared);
}

void TestDs1921Decode::seriesAndTimes_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("rollover");
    QTest::addColumn<int>("firstByte");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstOffset"); // intervals from the stamp
    QTest::addColumn<int>("lastOffset");
    QTest::addColumn<bool>("overflow");

    QTest::newRow("one") << 1 << false << 0 << 1 << 0 << 0 << false;
    QTest::newRow("33") << 33 << false << 0 << 33 << 0 << 32 << false;
    QTest::newRow("2048") << 2048 << true << 0 << 2048 << 0 << 2047 << false;
    // With rollover, samples 2048 and 2049 overwrite bytes 0 and 1. The oldest sample left is
    // number 2 in byte 2, and the last is number 2049.
    QTest::newRow("2050 rollover") << 2050 << true << 2 << 2048 << 2 << 2049 << true;
    // Without rollover the same count leaves samples 0 to 2047 in place; it is still an overflow,
    // because two samples were not stored.
    QTest::newRow("2050 no rollover") << 2050 << false << 0 << 2048 << 0 << 2047 << true;
    // The oldest sample is number 5000 - 2048 = 2952, and it lies in byte 5000 % 2048 = 904.
    QTest::newRow("5000 rollover") << 5000 << true << 5000 % 2048 << 2048 << 5000 - 2048 << 4999 << true;
}

void TestDs1921Decode::seriesAndTimes()
{
    QFETCH(int, samples);
    QFETCH(bool, rollover);
    QFETCH(int, firstByte);
    QFETCH(int, count);
    QFETCH(int, firstOffset);
    QFETCH(int, lastOffset);
    QFETCH(bool, overflow);

    const int rate = 10;
    auto device = fromImage(missionImage(samples, rate, rollover));
    QVERIFY(device);
    const QDateTime stamp = utc(2024, 5, 6, 8, 0);
    QCOMPARE(device->isOverflow(), overflow);
    QCOMPARE(device->isRollover(), rollover);
    QCOMPARE(device->interval(), rate * 60);
    QCOMPARE(device->chartInterval(), rate * 60);
    QCOMPARE(device->measurementStart(), stamp.addSecs(qint64(firstOffset) * rate * 60));
    QCOMPARE(device->chartStart(), device->measurementStart());
    QCOMPARE(device->measurementEnd(), stamp.addSecs(qint64(lastOffset) * rate * 60));
    QCOMPARE(device->missionStart(), stamp);
    // The end of the mission follows the sample counter, not the log: for 2050 samples without
    // rollover it is 2049 intervals after the stamp, while measurementEnd is 2047.
    QCOMPARE(device->missionEnd(), stamp.addSecs(qint64(samples - 1) * rate * 60));
    QCOMPARE(device->totalSampleCount(), samples + 100);

    const ChartData *series = device->chart(0);
    QVERIFY(series);
    QCOMPARE(device->chart(1), nullptr);
    QCOMPARE(device->chart(-1), nullptr);
    QCOMPARE(series->values.size(), count);
    const TabletDevice::Range &r = device->temperatureRange();
    QCOMPARE(series->values.first(), r.sampleValue(firstByte % 251));
    for (int k = 0; k < count; ++k) {
        // The series runs around the end of the log: from byte 904, sample k = 1143 is byte 2047
        // and the next one is byte 0.
        const int index = (firstByte + k) % 2048;
        QCOMPARE(series->values.at(k), r.sampleValue(index % 251));
    }
    // Raw 60 and 200 are -10.0 and 60.0 degrees on the G. The chart's thresholds come from the
    // registers, not from the staged alarms.
    QCOMPARE(series->lowThreshold, r.sampleValue(60));
    QCOMPARE(series->highThreshold, r.sampleValue(200));
    QCOMPARE(device->missionStateText(), QStringLiteral("Миссия остановлена"));
}

void TestDs1921Decode::alarmEpisodes()
{
    Image image = missionImage(400, 1, false);
    // Low: (0, 255) and (255, 10) are one long violation split by the logger.
    putU24(image, 0x220, 0);
    // An entry is a 24-bit sample number followed by a one-byte length, which cannot exceed 255,
    // so a longer violation goes on in the next entry. The first entry starts at sample 0 and
    // still counts: a start of 0 alone does not mark an empty one.
    image[0x223] = 255;
    putU24(image, 0x224, 255);
    image[0x227] = 10;
    // An empty entry between is skipped; a later separate episode.
    putU24(image, 0x22C, 300);
    image[0x22F] = 5;
    // High: an early short episode, then one with the same start as low 300.
    putU24(image, 0x250, 100);
    image[0x253] = 1;
    putU24(image, 0x254, 300);
    image[0x257] = 2;
    // Each bin is two bytes, low byte first. Bin 63 gets 0x3F and 0xFF, so 0xFF3F; reading it as
    // signed or with the bytes swapped would give another number.
    for (int i = 0; i < 64; ++i) {
        image[0x800 + 2 * i] = static_cast<uchar>(i);
        image[0x801 + 2 * i] = static_cast<uchar>(i == 63 ? 0xFF : 0);
    }
    auto device = fromImage(image);
    QVERIFY(device);

    const QVector<double> *bins = device->histogramBins();
    QVERIFY(bins);
    QCOMPARE(bins->size(), 64);
    QCOMPARE(bins->at(5), 5.0);
    QCOMPARE(bins->at(63), double(0xFF3F));

    const QVector<QVector<QString>> *table = device->alarmLog();
    QVERIFY(table);
    // At one sample a minute, sample numbers are minutes after 08:00: 0 + 255 + 10 ends at 12:25,
    // and sample 100 is 09:40. Both sides are merged into one table in order of start time.
    const QVector<QVector<QString>> expected{
        {"Выход за порог", "Начало", "Конец"},
        {"Нижний", "2024-05-06 08:00", "2024-05-06 12:25"}, // 265 minutes
        {"Верхний", "2024-05-06 09:40", "2024-05-06 09:41"},
        {"Верхний", "2024-05-06 13:00", "2024-05-06 13:02"}, // high first on equal starts
        {"Нижний", "2024-05-06 13:00", "2024-05-06 13:05"},
    };
    QCOMPARE(*table, expected);
}

void TestDs1921Decode::clearedMemory()
{
    Image image = missionImage(100, 10, false);
    // This bit says that the memory is cleared. It must win over the sample count of 100, the log
    // bytes and the 7 put into bin 0, all of which are still in the image.
    image[0x214] = 0x40;
    image[0x800] = 7;
    auto device = fromImage(image);
    QVERIFY(device);
    QVERIFY(device->chart(0)->values.isEmpty());
    QCOMPARE(*device->histogramBins(), QVector<double>(64, 0.0));
    QVERIFY(device->alarmLog()->isEmpty());

    // Here the flag is clear and the count itself is 0: there is no first or last sample, so the
    // measurement times are invalid, while the end of the stopped mission falls on its start.
    image = missionImage(0, 10, false);
    device = fromImage(image);
    QVERIFY(device->chart(0)->values.isEmpty());
    QVERIFY(!device->measurementStart().isValid());
    QVERIFY(!device->measurementEnd().isValid());
    QCOMPARE(device->missionEnd(), device->missionStart());
}

void TestDs1921Decode::missionStartEstimate_data()
{
    QTest::addColumn<int>("delayMinutes");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("state");
    // The clock reads 10:20:35. The delay counts from the next full minute, 10:21, so 5 minutes
    // lead to 10:26.
    QTest::newRow("5 minutes") << 5 << utc(2024, 5, 6, 10, 26) << "Ожидание задержки запуска";
    // Without a delay the first sample still waits for the next minute boundary.
    QTest::newRow("no delay") << 0 << utc(2024, 5, 6, 10, 21) << "Идёт выполнение миссии";
    QTest::newRow("longest") << 65533 << utc(2024, 5, 6, 10, 21).addSecs(65533LL * 60)
                             << "Ожидание задержки запуска";
}

void TestDs1921Decode::missionStartEstimate()
{
    QFETCH(int, delayMinutes);
    QFETCH(QDateTime, start);
    QFETCH(QString, state);

    Image image = missionImage(0, 10, false);
    // Marks the mission as running. With no sample and no stamp yet, the start has to be worked
    // out from the clock and the delay.
    image[0x214] = 0x20;
    // The delay is stored low byte first: 65533 is 0xFD at 0x212 and 0xFF at 0x213, so the longest
    // row also checks that the high byte is read unsigned.
    image[0x212] = static_cast<uchar>(delayMinutes & 0xFF);
    image[0x213] = static_cast<uchar>(delayMinutes >> 8);
    for (int a = 0x215; a <= 0x219; ++a)
        image[a] = 0; // no stamp before the first sample
    auto device = fromImage(image);
    QVERIFY(device->isMissionRunning());
    QCOMPARE(device->startDelay(), delayMinutes * 60);
    QCOMPARE(device->missionStart(), start);
    QVERIFY(!device->missionEnd().isValid());
    QCOMPARE(device->missionStateText(), state);
}

void TestDs1921Decode::zeroRateWithSamples()
{
    // With a rate of 0 the samples have no times, so no series is built even though the counter
    // says 500.
    Image image = missionImage(500, 0, false);
    // A non-empty alarm entry, so the missing table rows are due to the rate and not to an empty
    // alarm log.
    putU24(image, 0x220, 3);
    image[0x223] = 4;
    auto device = fromImage(image);
    QVERIFY(device);
    QCOMPARE(device->interval(), 0);
    QVERIFY(device->chart(0)->values.isEmpty());
    QVERIFY(!device->chartStart().isValid());
    QVERIFY(!device->measurementEnd().isValid());
    QCOMPARE(device->alarmLog()->size(), 1); // header only
    QCOMPARE(device->missionEnd(), device->missionStart());
}

void TestDs1921Decode::corruptCountersStayInside()
{
    Image image = missionImage(0, 255, true);
    // The largest 24-bit count, 16777215. At 255 minutes a sample the offsets are about 2.6e11
    // seconds, which needs 64-bit arithmetic.
    putU24(image, 0x21A, 0xFFFFFF);
    putU24(image, 0x21D, 0xFFFFFF);
    // Fills the 12 low entries and then the 12 high ones, up to 0x27F, with the latest start and
    // the longest duration.
    for (int j = 0; j < 24; ++j) {
        putU24(image, 0x220 + 4 * j, 0xFFFFFF);
        image[0x223 + 4 * j] = 0xFF;
    }
    auto device = fromImage(image);
    QVERIFY(device);
    const QDateTime stamp = utc(2024, 5, 6, 8, 0);
    const qint64 step = 255 * 60;
    QCOMPARE(device->missionSampleCount(), 0xFFFFFF);
    QCOMPARE(device->measurementEnd(), stamp.addSecs((0xFFFFFFLL - 1) * step));
    QCOMPARE(device->measurementStart(), stamp.addSecs((0xFFFFFFLL - 2048) * step));
    QCOMPARE(device->missionEnd(), stamp.addSecs((0xFFFFFFLL - 1) * step));
    QCOMPARE(device->chart(0)->values.size(), 2048);
    // 16777215 % 2048 = 2047, so the oldest sample is in the last byte of the log, which holds 39,
    // and the series wraps right after it.
    QCOMPARE(device->chart(0)->values.first(), device->temperatureRange().sampleValue((0xFFFFFF % 2048) % 251));
    const QVector<QVector<QString>> *table = device->alarmLog();
    QCOMPARE(table->size(), 3); // each side's 12 identical entries merge into one
    QCOMPARE(table->at(1).at(1), stamp.addSecs(0xFFFFFFLL * step).toString("yyyy-MM-dd HH:mm"));
}

void TestDs1921Decode::clearDataKeepsRegisters()
{
    auto device = fromImage(missionImage(100, 10, false));
    // Drops the image and what was built from the log, but not the decoded registers or the bin
    // limits, which depend on the model alone.
    device->clearData();
    QVERIFY(device->rawData().isEmpty());
    QVERIFY(!device->isReadComplete());
    QVERIFY(device->chart(0)->values.isEmpty());
    QCOMPARE(*device->histogramBins(), QVector<double>(64, 0.0));
    QVERIFY(device->alarmLog()->isEmpty());
    QCOMPARE(device->missionSampleCount(), 100);
    QCOMPARE(device->histogramRanges()->size(), 64);
    // Decoding an empty image changes nothing.
    device->decode();
    // The count of 100 must survive decode; reading registers out of the empty image would go
    // beyond its end.
    QCOMPARE(device->missionSampleCount(), 100);
    QVERIFY(device->chart(0)->values.isEmpty());
}

void TestDs1921Decode::setInterval_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("answer");
    const QString range = QStringLiteral("Интервал измерений должен быть в промежутке [1..255] минут");
    const QString secs = QStringLiteral("Интервал измерений не должен содержать секунды");
    // A refused value still changes the setting: it is moved to the nearest limit, here 60
    // seconds, so callers must look at the answer and not just at the stored value.
    QTest::newRow("59") << 59 << 60 << range;
    QTest::newRow("-60") << -60 << 60 << range;
    QTest::newRow("60") << 60 << 60 << QString();
    // Inside the range but not a whole minute: cut to 60 and reported with the message about
    // seconds.
    QTest::newRow("61") << 61 << 60 << secs;
    QTest::newRow("15300") << 15300 << 15300 << QString();
    // 255 * 60 = 15300 is the limit. 15301 breaks both rules, and the range message takes
    // precedence.
    QTest::newRow("15301") << 15301 << 15300 << range;
}

void TestDs1921Decode::setInterval()
{
    QFETCH(int, seconds);
    QFETCH(int, stored);
    QFETCH(QString, answer);
    auto device = fromImage(missionImage(1, 1, false));
    QCOMPARE(device->setInterval(seconds), answer);
    QCOMPARE(device->intervalSetting(), stored);
    QCOMPARE(device->maxInterval(), 15300);
}

void TestDs1921Decode::setStartDelay_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("accepted");
    // 3932000 / 60 cut to whole minutes is 65533, which would be allowed, but the limit is checked
    // in seconds, so the value is refused and stored as 65533 * 60 = 3931980.
    QTest::newRow("3932000") << 3932000 << 3931980 << false;
    QTest::newRow("3931980") << 3931980 << 3931980 << true;
    // Unlike the interval, a delay with odd seconds is accepted without a message and cut down to
    // the whole minute.
    QTest::newRow("90") << 90 << 60 << true;
    QTest::newRow("0") << 0 << 0 << true;
    // -30 cut to whole minutes would be 0, so the sign has to be checked before the division.
    QTest::newRow("-30") << -30 << 0 << false;
    QTest::newRow("-90") << -90 << 0 << false;
}

void TestDs1921Decode::setStartDelay()
{
    QFETCH(int, seconds);
    QFETCH(int, stored);
    QFETCH(bool, accepted);
    auto device = fromImage(missionImage(1, 1, false));
    const QString answer = device->setStartDelay(seconds);
    QCOMPARE(device->startDelaySetting(), stored);
    QCOMPARE(answer.isEmpty(), accepted);
    if (!accepted)
        QCOMPARE(answer, QStringLiteral("Задержка запуска миссии должна быть в промежутке [0..65533] минут"));
}

void TestDs1921Decode::setTemperatureAlarms_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("storedLow");
    QTest::addColumn<int>("storedHigh");
    QTest::addColumn<QString>("answer");
    const QString order = QStringLiteral("Нижний температурный порог должен быть меньше верхнего порога");
    // The low value is brought to the limit of 250 and then swapped with 10, so the stored pair is
    // in order. The answer names the broken limit, not the wrong order.
    QTest::newRow("(300, 10)") << 300 << 10 << 10 << 250
                               << "Нижний температурный порог за пределами измерения";
    QTest::newRow("(10, 300)") << 10 << 300 << 10 << 250
                               << "Верхний температурный порог за пределами измерения";
    // Equal thresholds cannot be put in order by swapping, so the pair falls back to the whole raw
    // range of the G.
    QTest::newRow("(100, 100)") << 100 << 100 << 0 << 250 << order;
    // The swapped pair is stored, but the caller still gets the message about the order.
    QTest::newRow("(20, 10)") << 20 << 10 << 10 << 20 << order;
    QTest::newRow("(10, 20)") << 10 << 20 << 10 << 20 << QString();
}

void TestDs1921Decode::setTemperatureAlarms()
{
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, storedLow);
    QFETCH(int, storedHigh);
    QFETCH(QString, answer);
    auto device = fromImage(missionImage(1, 1, false));
    QCOMPARE(device->setTemperatureAlarms(Alarms{low, high}), answer);
    QCOMPARE(device->temperatureAlarmsSetting(), (Alarms{storedLow, storedHigh}));
}

void TestDs1921Decode::plannedTimes()
{
    vl::VirtualClock clock;
    // Declared after the clock, so the scope ends before the clock it points to is destroyed.
    vl::ClockScope scope(&clock);
    auto device = fromImage(missionImage(1, 1, false));
    QVERIFY(device->setClockSetting(utc(2024, 5, 6, 12, 0)));
    device->setStartDelay(300);
    device->setInterval(600);
    // Even with the clock exactly on a minute the start waits for the next one: 12:00 plus 1 plus
    // the delay of 5 minutes is 12:06.
    QCOMPARE(device->plannedStart(), utc(2024, 5, 6, 12, 6));
    // The log is counted as full after 2048 intervals of 600 seconds, 14 days, 5 hours and 20
    // minutes after the start.
    QCOMPARE(device->plannedBufferFull(), utc(2024, 5, 6, 12, 6).addSecs(2048LL * 600));

    // Without a staged clock, the PC's wall time now: 01:30 summer time, 23:30 UTC the day before.
    device->setClockSetting(QDateTime());
    clock.setLocalWallTime(utc(2024, 10, 27, 1, 30));
    VERIFY_LOCAL_DATE_NOT_UTC(clock.currentMSecsSinceEpoch());
    // 01:30 plus 1 plus 5 minutes. The delay staged earlier still applies after the clock setting
    // is dropped.
    QCOMPARE(device->plannedStart(), utc(2024, 10, 27, 1, 36));
}

void TestDs1921Decode::noBusWithoutSession()
{
    Image image = missionImage(1, 1, false);
    image[0x214] = 0x20; // a running mission
    auto device = fromImage(image);
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    QVERIFY(!device->readStatus());
    QVERIFY(!device->stopMission());
    // A stop that fails must not change the state, or the program would show a mission as stopped
    // while the logger still runs.
    QVERIFY(device->isMissionRunning());
    QVERIFY(!device->setHibernation(true));
    QVERIFY(!device->isClockStopped());
    // Three characters pass the length check, so the error comes from the write. The text of 32
    // below is one over the limit of 31 and gets the length message instead, which shows that the
    // length is checked first.
    QCOMPARE(device->setComment(QStringLiteral("abc")), QStringLiteral("Ошибка записи комментария"));
    QCOMPARE(device->setComment(QString(32, QLatin1Char('x'))),
             QStringLiteral("Слишком длинный комментарий. Максимальный размер 31 символов"));
    QVERIFY(!device->startMission());
}

QTEST_GUILESS_MAIN(TestDs1921Decode)
#include "tst_ds1921decode.moc"
