// Decoding of DS1925L memory images built by hand (no bus), and the staged settings.

#include "devices/ds1925/tabletdevice_ds1925.h"
#include "devices/tabletdevicefactory.h"
#include "ds1925testaccess.h"
#include "foundation/core/clock.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"

#include <QtTest>

#include <memory>

namespace {

using Image = QVector<uchar>;

// The first entry, 0x53, is the family code. The ROM must have eight entries: createFromData() is
// expected to refuse this array cut to seven, or with 0x41 in front.
const QVector<short> kRom{0x53, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00};

// Seconds of a wall time counted from 1970-01-01 00:00:00 (no zone, no daylight saving).
quint32 count1970(const QDateTime &wall)
{
    // The result fits only from 1970 up to early 2106. Images should also use times after
    // 2000-01-01 00:00:00, because decodeDeviceTime() reads counts up to 946684800 from the year
    // 2000 instead.
    return static_cast<quint32>(utc(1970, 1, 1, 0, 0).secsTo(wall));
}

// Writes the low byte first, the order of the multi-byte registers: 16383 (0x3FFF) in two bytes
// becomes FF 3F. Higher bits than fit are dropped. The image must already reach address + bytes,
// since nothing here grows it.
void putU(Image &image, int address, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        image[address + i] = static_cast<uchar>((value >> (8 * i)) & 0xFF);
}

// The inputs of missionImage(). The defaults describe a stopped mission with 40 8-bit samples, one
// every 10 minutes; a test changes just the fields it is about.
struct Mission
{
    // Goes into a three-byte counter and may exceed what the log can hold; overflow() relies on
    // that.
    int samples = 40;
    bool sixteenBit = false;
    bool seconds = false;
    // The unit comes from the seconds flag: 10 means 600 s without it and 10 s with it.
    int rate = 10;       // rate register
    int delay = 0;       // minutes
    bool running = false;
    bool cleared = false;
    bool startOnAlarm = false;
    QDateTime clock = utc(2024, 5, 6, 10, 20, 35);
    // An invalid time is allowed here and is stored as four FF bytes, which decode as no start
    // time.
    QDateTime stamp = utc(2024, 5, 6, 8, 0, 0);
    // Both thresholds are raw 8-bit codes, not degrees: 60 / 2 - 41 = -11.0 °C and 150 / 2 - 41 =
    // 34.0 °C.
    int low = 60;
    int high = 150;
    // Must be a code the device class knows. 0xA0 is accepted, while createFromData_data() expects
    // 0xA1 and 0x00 to be refused.
    uchar config = 0xA0;
};

// The sample code of index k of the hand-built logs.
int code8(int k) { return 2 + k % 251; }
// The high byte equals code8(k), so it stays in the valid range 2..252, and the low byte varies to
// exercise the finer steps. For k = 1 this gives 3 * 256 + 37 = 805, or 0x0325. The period of 251
// does not divide 256, so a log read from a shifted page would not match.
int code16(int k) { return (2 + k % 251) * 256 + (k * 37) % 256; }

// An image as the reader leaves it: up to the page that holds the last sample.
Image missionImage(const Mission &m)
{
    // Starts at full size so that the writes below need no bounds checks; registers not set below
    // stay zero.
    Image image(TabletDevice_DS1925::kMaxImageSize, 0);
    for (int a = 0; a < 0x200; ++a)
        image[a] = 0xFF;
    // One byte per character in code page 1251, closed by a zero. The bytes behind it are still
    // 0xFF and must not show up in comment().
    const uchar text[] = {0xD1, 0xEA, 0xEB, 0xE0, 0xE4, 0x20, 0x33, 0x00}; // "Склад 3"
    for (int i = 0; i < 8; ++i)
        image[0x080 + i] = text[i];
    putU(image, 0x200, count1970(m.clock), 4);
    putU(image, 0x206, m.rate, 2);
    image[0x208] = static_cast<uchar>(m.low);
    image[0x209] = static_cast<uchar>(m.high);
    // Low byte first, so the pair forms 0x8200: 33280 / 512 - 41 = 24.0.
    image[0x20C] = 0x00;
    image[0x20D] = 0x82; // 24.0 °C
    image[0x210] = 0x03;
    // Compared as it stands with the decoded alarm enable register in registersDecoded().
    image[0x212] = static_cast<uchar>(0x01 | (m.seconds ? 0x02 : 0));
    // Bit 0x02 selects seconds for the sample rate. Bit 0x01 stays set, and the decoded device is
    // expected to report a clock that is not stopped.
    image[0x213] = static_cast<uchar>(0xC1 | (m.sixteenBit ? 0x04 : 0) | (m.startOnAlarm ? 0x20 : 0));
    // From this value registersDecoded() expects a high temperature alarm that occurred and a low
    // one that did not.
    image[0x214] = 0x72;
    // Bit 0x02 marks a running mission and bit 0x08 a cleared memory. With the second one set,
    // decoding must ignore whatever the log still holds.
    image[0x215] = static_cast<uchar>(0xC0 | (m.running ? 0x02 : 0) | (m.cleared ? 0x08 : 0));
    putU(image, 0x216, m.delay, 3);
    putU(image, 0x219, m.stamp.isValid() ? count1970(m.stamp) : 0xFFFFFFFFu, 4);
    putU(image, 0x220, m.samples, 3);
    // The lifetime counter is kept 1000 above the mission counter, so a decoder that mixes up the
    // two is caught: 33 samples give 1033.
    putU(image, 0x223, m.samples + 1000, 3);
    image[0x226] = m.config;
    image[0x227] = 0x00;
    // Samples of 16 bits are stored high byte first, the opposite of the registers: code16(1) =
    // 0x0325 lands as 03 25 at offsets 2 and 3. The whole log is filled whatever the sample count,
    // so bytes beyond the counter are plausible codes and not zeros.
    for (int k = 0; k < TabletDevice_DS1925::kLogBytes; ++k)
        image[0x1000 + k] = static_cast<uchar>(m.sixteenBit ? (k % 2 ? code16(k / 2) & 0xFF : code16(k / 2) >> 8)
                                                            : code8(k));
    // Has to come after the registers are written, because the size follows from the sample
    // counter and the resolution bit: 40 8-bit samples leave 4096 + 40 = 4136 bytes.
    image.resize(TabletDevice_DS1925::requiredImageSize(image));
    return image;
}

// Takes the image by value, so callers can pass a temporary or a const image. The result owns the
// device and is null when the image is refused, which is why most tests check it before use.
std::unique_ptr<TabletDevice_DS1925> fromImage(Image image)
{
    // The static cast relies on this class's own createFromData() making no other type; a null
    // pointer stays null.
    TabletDevice *device = TabletDevice_DS1925::createFromData(kRom, image);
    return std::unique_ptr<TabletDevice_DS1925>(static_cast<TabletDevice_DS1925 *>(device));
}

// Lays the count out as the logger does, low byte first: 946684801 (0x386D4381) becomes 81 43 6D
// 38.
QDateTime decodedCount(quint32 count)
{
    uchar four[4];
    for (int i = 0; i < 4; ++i)
        four[i] = static_cast<uchar>(count >> (8 * i));
    return TabletDevice_DS1925::decodeDeviceTime(four);
}

} // namespace

// Qt Test runs the private slots in order of declaration and calls a slot once for each row of the
// slot with the same name plus _data. The class has no data members and the slots build their own
// devices, so no test depends on what an earlier one left behind.
class TestDs1925Decode : public QObject
{
    Q_OBJECT

private slots:
    void deviceTime_data();
    void deviceTime();
    void encodeDeviceTime_data();
    void encodeDeviceTime();
    void requiredImageSize_data();
    void requiredImageSize();
    void createFromData_data();
    void createFromData();
    void registeredWithTheFactory();
    void modelAndRanges();
    void setupTwice();
    void registersDecoded_data();
    void registersDecoded();
    void stateText_data();
    void stateText();
    void samples_data();
    void samples();
    void overflow();
    void clearedMemoryRecomputes();
    void acrossDaylightSaving();
    void noBusWithoutSession();
    void setInterval_data();
    void setInterval();
    void samplingModeSwitch();
    void setStartDelay_data();
    void setStartDelay();
    void setTemperatureAlarms_data();
    void setTemperatureAlarms();
    void plannedTimes();
};

// The rows pin down the two epochs: a count up to 946684800 is taken from 2000-01-01, a larger one
// from 1970-01-01, and all ones means no time.
void TestDs1925Decode::deviceTime_data()
{
    QTest::addColumn<quint32>("count");
    QTest::addColumn<QDateTime>("time");
    QTest::newRow("FF x 4: none") << 0xFFFFFFFFu << QDateTime();
    QTest::newRow("0: 2000 epoch") << 0u << utc(2000, 1, 1, 0, 0);
    // 946684800 s are the 10957 days from 1970 to 2000. Added to 2000-01-01 they reach 2029-12-31,
    // and one second more falls back to 2000-01-01 00:00:01, so the comparison must not include
    // the limit on the 1970 side.
    QTest::newRow("946684800: still the 2000 epoch") << 946684800u << utc(2029, 12, 31, 0, 0);
    QTest::newRow("946684801: 1970 epoch") << 946684801u << utc(2000, 1, 1, 0, 0, 1);
    QTest::newRow("2024-01-01 (Unix known answer)") << 1704067200u << utc(2024, 1, 1, 0, 0);
    // The largest count that is still a time, since the next one means none. Read as a signed
    // number it would be -2.
    QTest::newRow("2038 and beyond, unsigned") << 0xFFFFFFFEu << utc(2106, 2, 7, 6, 28, 14);
}

void TestDs1925Decode::deviceTime()
{
    QFETCH(quint32, count);
    QFETCH(QDateTime, time);
    const QDateTime t = decodedCount(count);
    QCOMPARE(t, time);
    // QDateTime compares instants and not the time spec, so the comparison above would pass for a
    // local time too; the spec is checked on its own.
    if (t.isValid())
        QCOMPARE(t.timeSpec(), Qt::UTC);
}

// Encoding uses the 1970 epoch alone and answers 0 for what it cannot express, be it an earlier
// time or an invalid one.
void TestDs1925Decode::encodeDeviceTime_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<quint32>("count");
    QTest::newRow("2024-01-01") << utc(2024, 1, 1, 0, 0) << 1704067200u;
    QTest::newRow("1970 start") << utc(1970, 1, 1, 0, 0) << 0u;
    QTest::newRow("before 1970") << utc(1969, 12, 31, 23, 59, 59) << 0u;
    QTest::newRow("invalid") << QDateTime() << 0u;
    // A wall time that Berlin skips: the logger counts it like any other.
    QTest::newRow("skipped hour") << utc(2024, 3, 31, 2, 30) << 1711852200u;
    // Local spec: the wall fields count, not the instant.
    QTest::newRow("local spec") << QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::LocalTime) << 1704067200u;
}

void TestDs1925Decode::encodeDeviceTime()
{
    QFETCH(QDateTime, time);
    QFETCH(quint32, count);
    // A filler that no expected count contains, so a byte the encoder fails to write shows up in
    // the result.
    uchar four[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    TabletDevice_DS1925::encodeDeviceTime(time, four);
    // The last byte is widened before the shift, as 24 places would push its top bit into the sign
    // of an int.
    const quint32 got = four[0] | (four[1] << 8) | (four[2] << 16) | (quint32(four[3]) << 24);
    QCOMPARE(got, count);
    // Smaller counts do not survive the round trip: 0 was encoded from 1970 but decodes as
    // 2000-01-01. The expected time keeps the wall fields and relabels them as UTC, which is what
    // makes the local row comparable.
    if (count > 946684800u)
        QCOMPARE(TabletDevice_DS1925::decodeDeviceTime(four), QDateTime(time.date(), time.time(), Qt::UTC));
}

// The size is 4096 bytes before the log plus one or two bytes per sample, capped at 4096 + 125440
// = 129536. So 100 samples of 16 bits need 4296. An image under 576 bytes (0x240) cannot be
// trusted to hold the registers and yields the full size.
void TestDs1925Decode::requiredImageSize_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("sixteenBit");
    QTest::addColumn<int>("required");
    QTest::newRow("empty") << 0 << 0 << false << 129536;
    QTest::newRow("575 bytes") << 575 << 100 << false << 129536;
    QTest::newRow("no samples") << 576 << 0 << false << 4096;
    QTest::newRow("100 8-bit") << 576 << 100 << false << 4196;
    QTest::newRow("100 16-bit") << 576 << 100 << true << 4296;
    QTest::newRow("full 8-bit") << 576 << 125440 << false << 129536;
    QTest::newRow("full 16-bit") << 576 << 62720 << true << 129536;
    // The counter runs on after the log is full, so 16777215 samples must not ask for more than
    // the memory has.
    QTest::newRow("counter past the log") << 576 << 0xFFFFFF << true << 129536;
}

void TestDs1925Decode::requiredImageSize()
{
    QFETCH(int, size);
    QFETCH(int, samples);
    QFETCH(bool, sixteenBit);
    QFETCH(int, required);
    Image image(size, 0);
    // The empty image has no registers to fill, and writing to it would run past its end. The
    // 575-byte row does get them, which shows that its length alone decides the answer.
    if (size > 0x223) {
        putU(image, 0x220, samples, 3);
        image[0x213] = sixteenBit ? 0xC5 : 0xC1;
    }
    QCOMPARE(TabletDevice_DS1925::requiredImageSize(image), required);
}

// A device is made when the image has at least the required size and a known configuration code.
// Bytes beyond 129536 are no reason to refuse it; they are cut off.
void TestDs1925Decode::createFromData_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("sizeChange"); // bytes added to (or cut from) the required size
    QTest::addColumn<int>("config");
    QTest::addColumn<bool>("created");
    QTest::newRow("no samples, 4096") << 0 << 0 << 0xA0 << true;
    QTest::newRow("no samples, 4095") << 0 << -1 << 0xA0 << false;
    QTest::newRow("100 samples, one short") << 100 << -1 << 0xA0 << false;
    QTest::newRow("100 samples, exact") << 100 << 0 << 0xA0 << true;
    QTest::newRow("full log, 129536") << 125440 << 0 << 0xA0 << true;
    QTest::newRow("full log, one short") << 125440 << -1 << 0xA0 << false;
    QTest::newRow("longer than the memory") << 125440 << 100 << 0xA0 << true;
    QTest::newRow("unknown code A1") << 100 << 0 << 0xA1 << false;
    QTest::newRow("unknown code 00") << 100 << 0 << 0x00 << false;
}

void TestDs1925Decode::createFromData()
{
    QFETCH(int, samples);
    QFETCH(int, sizeChange);
    QFETCH(int, config);
    QFETCH(bool, created);

    Mission m;
    m.samples = samples;
    m.config = static_cast<uchar>(config);
    Image image = missionImage(m);
    const int required = image.size();
    image.resize(required + sizeChange);
    // QVector shares its data until one side writes. A write through image would detach it,
    // leaving the old bytes here for the comparison below.
    const Image before = image;

    std::unique_ptr<TabletDevice> device(TabletDevice_DS1925::createFromData(kRom, image));
    QCOMPARE(device != nullptr, created);
    QCOMPARE(image, before); // the caller's image is left as it was
    // Refused rows end here because device is null.
    if (!created)
        return;
    QVERIFY(!device->identify()); // no session: never on the bus
    QVERIFY(device->isReadComplete());
    // In the row with 100 extra bytes, 129636 go in and 129536 are kept.
    QCOMPARE(device->rawData().size(), std::min(required + sizeChange, 129536));
    QCOMPARE(device->missionSampleCount(), samples);
    QCOMPARE(device->chart(0)->values.size(), samples);

    // Both start with values the call must overwrite. A device made from data has nothing left to
    // read, so the first readNext() already reports completion.
    bool complete = false;
    int percent = -1;
    QVERIFY(device->readNext(&complete, &percent));
    QVERIFY(complete);
    QCOMPARE(percent, 100);

    // Wrong family or ROM length: nothing is made.
    QVector<short> rom41 = kRom;
    // Writes to a detached copy, so kRom itself keeps its family code. This part is reached just
    // for accepted images, so the two createFromData() refusals below come from the ROM alone.
    rom41[0] = 0x41;
    QVERIFY(!TabletDevice_DS1925::createFromData(rom41, image));
    QVERIFY(!TabletDevice_DS1925::createFromData(kRom.mid(0, 7), image));
    QVERIFY(!TabletDevice_DS1925::create(rom41, nullptr));
}

// The factory has to choose the class from the ROM; the dynamic cast proves the type, which the
// static cast in fromImage() would not.
void TestDs1925Decode::registeredWithTheFactory()
{
    Image image = missionImage(Mission());
    std::unique_ptr<TabletDevice> device(TabletDeviceFactory::instance().createFromData(kRom, image));
    QVERIFY(dynamic_cast<TabletDevice_DS1925 *>(device.get()));
    QCOMPARE(device->missionSampleCount(), 40);
}

void TestDs1925Decode::modelAndRanges()
{
    Mission m;
    auto device = fromImage(missionImage(m));
    QVERIFY(device);
    QCOMPARE(device->familyName(), QStringLiteral("DU-5 (DS1925)"));
    QCOMPARE(device->modelName(), QStringLiteral("VI-5V (DS1925L-F5)"));
    QVERIFY(device->isDevice());
    QVERIFY(!device->isSnapshot());
    QVERIFY(device->hasTemperature() && !device->hasHumidity());
    QVERIFY(!device->hasHistogram() && !device->hasAlarmLog());
    QCOMPARE(device->commentMaxLength(), 31);
    // The largest delay register value in seconds: 0xFFFFFE = 16777214 minutes, times 60.
    QCOMPARE(device->maxStartDelay(), 1006632840);
    QCOMPARE(device->temperatureResolutions(),
             (QStringList{"Обычная точность [0.5°C]", "Повышенная точность [0.0625°C]"}));
    QCOMPARE(device->samplingModes(),
             (QStringList{"Минутная дискретизация измерений", "Секундная дискретизация измерений"}));

    const TabletDevice::Range &r8 = Ds1925TestAccess::range8(*device);
    const TabletDevice::Range &r16 = Ds1925TestAccess::range16(*device);
    // The 16-bit code of a temperature is its 8-bit code times 256: 130 / 2 - 41 and 33280 / 512 -
    // 41 both give 24.0.
    QCOMPARE(r8.sampleValue(0x82), 24.0);
    QCOMPARE(r16.sampleValue(0x8200), 24.0);
    QCOMPARE(r8.rawCode(24.0), 0x82);
    QCOMPARE(r16.rawCode(24.0), 0x8200);
    QCOMPARE(r16.sampleValue(0x8201), 24.0 + 1.0 / 512);
    QCOMPARE(r8.sampleValue(2), -40.0);
    QCOMPARE(r8.sampleValue(252), 85.0);
    // A threshold code means the same temperature at both resolutions.
    for (int code : {2, 60, 130, 252})
        QCOMPARE(r16.thresholdValue(code), r8.thresholdValue(code));
    QCOMPARE(r16.resolution, 0.0625);
    QCOMPARE(r8.rawMin, 2);
    // The raw limits stay 8-bit codes in the 16-bit range too, because thresholds are stored in
    // one byte at either resolution.
    QCOMPARE(r16.rawMax, 252);
    // The staged thresholds begin at the full range and not at the 60 and 150 of the mission in
    // the image.
    QCOMPARE(device->temperatureAlarmsSetting(), (Alarms{2, 252}));

    // The latest conversion is a 16-bit code, little-endian: 00 82 is 24.0 °C.
    QCOMPARE(device->currentTemperature(), 24.0);
    // Comparing addresses shows which of the device's two range objects is returned, not merely
    // one with equal contents.
    QCOMPARE(&device->temperatureRange(), &Ds1925TestAccess::range8(*device));
    device->setTemperatureResolution(TabletDevice::Resolution16Bit);
    // This range follows the staged resolution, whereas temperatureRange() above follows the one
    // the image was recorded with.
    QCOMPARE(&device->temperatureRangeForSettings(), &Ds1925TestAccess::range16(*device));
    QCOMPARE(device->capacityForSettings(), 62720);
    device->setTemperatureResolution(TabletDevice::Resolution8Bit);
    QCOMPARE(&device->temperatureRangeForSettings(), &Ds1925TestAccess::range8(*device));
    QCOMPARE(device->capacityForSettings(), 125440);
}

void TestDs1925Decode::setupTwice()
{
    Image image = missionImage(Mission());
    TabletDevice_DS1925 device(kRom, image);
    QCOMPARE(device.chartCount(), 1);
    // A second pass over the same image: still two entries each, one chart.
    QVERIFY(device.modelName().size() > 0);
    device.decode();
    // Built from bytes that have already been through two decodes, so a decode that altered the
    // image in a harmful way would surface here.
    TabletDevice_DS1925 again(kRom, device.rawData());
    QCOMPARE(again.samplingModes().size(), 2);
    QCOMPARE(again.temperatureResolutions().size(), 2);
    QCOMPARE(again.chartCount(), 1);
    QCOMPARE(again.chart(0)->name, QStringLiteral("Температурные замеры"));
    QCOMPARE(again.chart(0)->kind, 1);
    QVERIFY(again.chart(0)->hasThresholds);
    // An index outside the chart list gives a null pointer, on either side.
    QCOMPARE(again.chart(1), nullptr);
    QCOMPARE(again.chart(-1), nullptr);
}

void TestDs1925Decode::registersDecoded_data()
{
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("delaySeconds");
    QTest::newRow("minutes, rate 10") << false << 10 << 0 << 600 << 0;
    QTest::newRow("seconds, rate 10") << true << 10 << 0 << 10 << 0;
    QTest::newRow("delay 5") << false << 3 << 5 << 180 << 300;
    // The largest values both registers are tested with. In seconds mode the rate is the interval
    // itself, while the delay still counts minutes.
    QTest::newRow("largest delay") << true << 16383 << 0xFFFFFE << 16383 << 1006632840;
}

void TestDs1925Decode::registersDecoded()
{
    QFETCH(bool, seconds);
    QFETCH(int, rate);
    QFETCH(int, delay);
    QFETCH(int, interval);
    QFETCH(int, delaySeconds);
    Mission m;
    m.seconds = seconds;
    m.rate = rate;
    m.delay = delay;
    // 33 samples span 32 intervals. In the row with delay 5 and rate 3 the first sample is 300 s
    // after the 08:00 stamp and the last 32 * 180 = 5760 s later, at 09:41.
    m.samples = 33;
    auto device = fromImage(missionImage(m));
    QVERIFY(device);
    QCOMPARE(device->interval(), interval);
    QCOMPARE(device->chartInterval(), interval);
    QCOMPARE(device->startDelay(), delaySeconds);
    QCOMPARE(device->deviceTime(), m.clock);
    QCOMPARE(device->missionStart(), m.stamp);
    QCOMPARE(device->measurementStart(), m.stamp.addSecs(delaySeconds));
    QCOMPARE(device->chartStart(), device->measurementStart());
    QCOMPARE(device->measurementEnd(), m.stamp.addSecs(delaySeconds + 32LL * interval));
    QCOMPARE(device->missionEnd(), device->measurementEnd());
    QCOMPARE(device->totalSampleCount(), 1033);
    QCOMPARE(device->temperatureAlarms(), (Alarms{60, 150}));
    QVERIFY(device->temperatureHighAlarmOccurred());
    QVERIFY(!device->temperatureLowAlarmOccurred());
    QVERIFY(!device->isClockStopped());
    QVERIFY(!device->isPasswordEnabled());
    QVERIFY(!device->isRollover());
    QCOMPARE(device->comment(), QStringLiteral("Склад 3"));
    QCOMPARE(Ds1925TestAccess::alarmEnable(*device), uchar(0x03));
    QCOMPARE(Ds1925TestAccess::rtcControl(*device), uchar(seconds ? 0x03 : 0x01));
    QCOMPARE(Ds1925TestAccess::missionControl(*device), uchar(0xC1));
}

// The rows fix the order of the decisions. A stopped mission is reported first, whatever else is
// set. With start on alarm the stamp alone decides, so 10 s after it counts as running despite the
// 300 s delay. Otherwise the clock must be past stamp plus delay: 300 s is still waiting, 301 s is
// running.
void TestDs1925Decode::stateText_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("startOnAlarm");
    QTest::addColumn<bool>("stamped");
    QTest::addColumn<int>("clockAfterStamp"); // seconds from the stamp to the logger clock
    QTest::addColumn<QString>("text");
    const QString stopped = QStringLiteral("Миссия остановлена");
    const QString running = QStringLiteral("Идёт выполнение миссии");
    const QString delayed = QStringLiteral("Ожидание задержки запуска");
    const QString alarm = QStringLiteral("Ожидание нарушения порога");
    QTest::newRow("stopped") << false << false << true << 10000 << stopped;
    QTest::newRow("stopped, waiting for an alarm") << false << true << false << 10000 << stopped;
    QTest::newRow("start on alarm, stamped") << true << true << true << 10 << running;
    QTest::newRow("start on alarm, no stamp") << true << true << false << 10 << alarm;
    QTest::newRow("delay over") << true << false << true << 301 << running;
    QTest::newRow("delay just over, equal") << true << false << true << 300 << delayed;
    QTest::newRow("in the delay") << true << false << true << 120 << delayed;
}

void TestDs1925Decode::stateText()
{
    QFETCH(bool, running);
    QFETCH(bool, startOnAlarm);
    QFETCH(bool, stamped);
    QFETCH(int, clockAfterStamp);
    QFETCH(QString, text);
    Mission m;
    m.running = running;
    m.startOnAlarm = startOnAlarm;
    m.delay = 5;
    m.samples = 0;
    // Must precede the removal of the stamp below, as adding seconds to an invalid time would
    // leave the clock invalid too.
    m.clock = m.stamp.addSecs(clockAfterStamp);
    if (!stamped)
        m.stamp = QDateTime();
    auto device = fromImage(missionImage(m));
    QVERIFY(device);
    QCOMPARE(device->missionStateText(), text);
    QCOMPARE(device->isMissionRunning(), running);
    QCOMPARE(device->missionStart().isValid(), stamped);
    QVERIFY(!device->measurementStart().isValid()); // no samples yet
    // A running mission has no end yet. A stopped one without samples ends where it started, and
    // for the row without a stamp both times are invalid.
    if (running)
        QVERIFY(!device->missionEnd().isValid());
    else
        QCOMPARE(device->missionEnd(), device->missionStart());
}

// The full rows are the exact capacities: 125440 log bytes hold as many 8-bit samples or 62720 of
// 16 bits, and neither counts as an overflow.
void TestDs1925Decode::samples_data()
{
    QTest::addColumn<bool>("sixteenBit");
    QTest::addColumn<int>("samples");
    QTest::newRow("8-bit, 1") << false << 1;
    QTest::newRow("8-bit, 100") << false << 100;
    QTest::newRow("8-bit, full") << false << 125440;
    QTest::newRow("16-bit, 33") << true << 33;
    QTest::newRow("16-bit, full") << true << 62720;
}

void TestDs1925Decode::samples()
{
    QFETCH(bool, sixteenBit);
    QFETCH(int, samples);
    Mission m;
    m.sixteenBit = sixteenBit;
    m.samples = samples;
    const Image image = missionImage(m);
    auto device = fromImage(image);
    QVERIFY(device);
    QCOMPARE(device->capacity(), sixteenBit ? 62720 : 125440);
    QVERIFY(!device->isOverflow());
    const ChartData *series = device->chart(0);
    QCOMPARE(series->values.size(), samples);
    double min = 1e9;
    double max = -1e9;
    double sum = 0.0;
    for (int k = 0; k < samples; ++k) {
        // The conversions written out: °C = code / 2 - 41 (8-bit), code / 512 - 41 (16-bit).
        const double expected = sixteenBit ? code16(k) / 512.0 - 41.0 : code8(k) / 2.0 - 41.0;
        // QCOMPARE allows doubles a tiny relative difference but none around zero. Code 82 gives
        // 82 / 2 - 41 = 0.0, which has to match exactly; halves and 512ths are exact in binary, so
        // it can.
        QCOMPARE(series->values.at(k), expected);
        min = std::min(min, expected);
        max = std::max(max, expected);
        sum += expected;
    }
    QCOMPARE(series->min, min);
    QCOMPARE(series->max, max);
    // The average may carry rounding from the order of summing, hence an absolute tolerance here.
    QVERIFY(qAbs(series->average - sum / samples) < 1e-9);
    // The thresholds are 8-bit codes even when the samples are 16-bit, so the same formula holds
    // for both kinds of row.
    QCOMPARE(series->lowThreshold, 60 / 2.0 - 41.0);
    QCOMPARE(series->highThreshold, 150 / 2.0 - 41.0);
    QCOMPARE(&device->temperatureRange(), sixteenBit ? &Ds1925TestAccess::range16(*device) : &Ds1925TestAccess::range8(*device));
}

// The counter exceeds the log by 4560 samples. The log keeps the first 125440, so the measurement
// start does not move, and its end lies 125439 intervals of 60 s later.
void TestDs1925Decode::overflow()
{
    Mission m;
    m.samples = 130000;
    m.rate = 1;
    m.delay = 2;
    auto device = fromImage(missionImage(m));
    QVERIFY(device);
    QVERIFY(device->isOverflow());
    QCOMPARE(device->rawData().size(), 129536);
    QCOMPARE(device->chart(0)->values.size(), 125440);
    QCOMPARE(device->measurementStart(), m.stamp.addSecs(120));
    QCOMPARE(device->measurementEnd(), m.stamp.addSecs(120 + 125439LL * 60));
    // The mission's end follows the counter, not the samples kept.
    QCOMPARE(device->missionEnd(), m.stamp.addSecs(120 + 129999LL * 60));

    m.sixteenBit = true;
    // One sample past the 16-bit capacity, the smallest count that overflows.
    m.samples = 62721;
    device = fromImage(missionImage(m));
    QVERIFY(device->isOverflow());
    QCOMPARE(device->chart(0)->values.size(), 62720);
}

// Each decode starts from nothing: a cleared log or no samples leave no statistics and the
// thresholds of the current registers.
void TestDs1925Decode::clearedMemoryRecomputes()
{
    Mission m;
    m.samples = 500;
    auto device = fromImage(missionImage(m));
    QVERIFY(device);
    // This pointer is used across the later decodes, so decode() has to refill the same chart
    // object rather than replace it.
    const ChartData *series = device->chart(0);
    QCOMPARE(series->values.size(), 500);
    QVERIFY(series->max > series->min);
    // Codes climb to 252 and so pass the high threshold of 150, which gives the statistics
    // something to lose in the next step.
    QVERIFY(series->highEpisodes > 0);

    Ds1925TestAccess::image(*device)[0x215] = 0xC8; // memory cleared, the old samples still in the image
    // The new codes mean -31.0 and -21.0 °C. They must reach the chart although no samples are
    // decoded.
    Ds1925TestAccess::image(*device)[0x208] = 20;
    Ds1925TestAccess::image(*device)[0x209] = 40;
    device->decode();
    QVERIFY(series->values.isEmpty());
    QCOMPARE(series->min, 0.0);
    QCOMPARE(series->max, 0.0);
    QCOMPARE(series->average, 0.0);
    QCOMPARE(series->highEpisodes, 0u);
    QCOMPARE(series->totalHigh, 0u);
    QCOMPARE(series->lowThreshold, 20 / 2.0 - 41.0);
    QCOMPARE(series->highThreshold, 40 / 2.0 - 41.0);

    // With the cleared bit gone the 500 samples return, as their bytes never left the image.
    Ds1925TestAccess::image(*device)[0x215] = 0xC0;
    device->decode();
    QCOMPARE(series->values.size(), 500);
    // Both registers change before one decode, so the thresholds are taken with the 16-bit range
    // while there are no samples.
    putU(Ds1925TestAccess::image(*device), 0x220, 0, 3); // no samples
    Ds1925TestAccess::image(*device)[0x213] = 0xC5;      // and the 16-bit range
    device->decode();
    QVERIFY(series->values.isEmpty());
    QCOMPARE(series->max, 0.0);
    QCOMPARE(series->highThreshold, 40 / 2.0 - 41.0);
    QVERIFY(!device->measurementStart().isValid());

    // Empties the image as well as the chart, but the chart object stays alive for the check
    // through series.
    device->clearData();
    QVERIFY(device->rawData().isEmpty());
    QVERIFY(series->values.isEmpty());
}

// The 13 samples cover 12 * 600 s, from 01:30 to 03:30 on days when Berlin changes its clocks.
// Arithmetic in that zone would end at 04:30 in March and at 02:30 in October.
void TestDs1925Decode::acrossDaylightSaving()
{
    for (const QDateTime &stamp : {utc(2024, 3, 31, 1, 30), utc(2024, 10, 27, 1, 30)}) {
        Mission m;
        m.stamp = stamp;
        // Three hours after the stamp and with no delay, so the state must be running and not
        // waiting.
        m.clock = stamp.addSecs(3 * 3600);
        m.rate = 10;
        m.samples = 13;
        m.running = true;
        auto device = fromImage(missionImage(m));
        QVERIFY(device);
        // Two hours of samples, evenly, through the change: the wall fields the logger kept.
        QCOMPARE(device->measurementStart(), stamp);
        QCOMPARE(device->measurementEnd(), utc(2024, stamp.date().month(), stamp.date().day(), 3, 30));
        QCOMPARE(device->measurementStart().secsTo(device->measurementEnd()), 12 * 600);
        QCOMPARE(device->missionStateText(), QStringLiteral("Идёт выполнение миссии"));
    }
}

void TestDs1925Decode::noBusWithoutSession()
{
    Mission m;
    m.running = true;
    auto device = fromImage(missionImage(m));
    QVERIFY(device);
    // Declared before the scope that takes its address, so it is destroyed after it.
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    // A visible starting value proves that the call replaces the text.
    QString error = QStringLiteral("untouched");
    QCOMPARE(device->batteryVoltage(&error), 0.0);
    QCOMPARE(error, QStringLiteral("Невозможно определить напряжение питания во время выполнения миссии"));
    // The error pointer is optional.
    QCOMPARE(device->batteryVoltage(nullptr), 0.0);
    QVERIFY(!device->readStatus());
    QVERIFY(!device->stopMission());
    QVERIFY(!device->startMission());
    QCOMPARE(device->setComment(QStringLiteral("Склад 3")), QString()); // unchanged: no bus
    QCOMPARE(device->setComment(QStringLiteral("x")), QStringLiteral("Ошибка записи комментария"));
    // A failed write must leave the old comment in place.
    QCOMPARE(device->comment(), QStringLiteral("Склад 3"));
    // One character more than commentMaxLength() allows.
    QCOMPARE(device->setComment(QString(32, QLatin1Char('a'))),
             QStringLiteral("Слишком длинный комментарий. Максимальный размер 31 символов"));
    QVERIFY(device->setHibernation(false)); // the clock runs already
    QVERIFY(!device->setHibernation(true));
    QVERIFY(!device->isClockStopped());

    // The constructor accepts an empty image, which createFromData() would refuse. Such a device
    // has no model and no charts, and its settings hold defaults: 60 s, and thresholds of 0 and
    // 100 rather than 2 and 252.
    TabletDevice_DS1925 empty(kRom, Image());
    QCOMPARE(empty.setComment(QStringLiteral("x")), QStringLiteral("Программная ошибка"));
    QVERIFY(empty.modelName().isEmpty());
    QVERIFY(empty.familyName().isEmpty());
    QCOMPARE(empty.chartCount(), 0);
    QCOMPARE(empty.interval(), 60);
    QCOMPARE(empty.temperatureAlarmsSetting(), (Alarms{0, 100}));
}

// A value is staged even when the answer is a complaint: the nearest limit if out of range, or the
// minutes rounded down, so 190 becomes 180. In minutes mode the top is 16383 * 60 = 982980, and
// for 982981 the range message wins over the one about seconds.
void TestDs1925Decode::setInterval_data()
{
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("staged");
    QTest::addColumn<QString>("answer");
    const QString secondsText = QStringLiteral("Интервал измерений должен быть в промежутке [180..16383] секунд");
    const QString minutesText = QStringLiteral("Интервал измерений должен быть в промежутке [3..16383] минут");
    const QString whole = QStringLiteral("Интервал измерений не должен содержать секунды");
    QTest::newRow("s 179") << true << 179 << 180 << secondsText;
    QTest::newRow("s 180") << true << 180 << 180 << QString();
    QTest::newRow("s 191") << true << 191 << 191 << QString();
    QTest::newRow("s 16383") << true << 16383 << 16383 << QString();
    QTest::newRow("s 16384") << true << 16384 << 16383 << secondsText;
    QTest::newRow("m 120") << false << 120 << 180 << minutesText;
    QTest::newRow("m 180") << false << 180 << 180 << QString();
    QTest::newRow("m 190") << false << 190 << 180 << whole;
    QTest::newRow("m 982980") << false << 982980 << 982980 << QString();
    QTest::newRow("m 982981") << false << 982981 << 982980 << minutesText;
    QTest::newRow("m negative") << false << -60 << 180 << minutesText;
}

void TestDs1925Decode::setInterval()
{
    QFETCH(bool, seconds);
    QFETCH(int, input);
    QFETCH(int, staged);
    QFETCH(QString, answer);
    auto device = fromImage(missionImage(Mission()));
    // The staged interval starts at 60 and does not copy the 600 s of the recorded mission.
    QCOMPARE(device->intervalSetting(), 60);
    // The mode comes first, because the limits setInterval() applies depend on it.
    device->setSamplingMode(seconds ? TabletDevice::SamplingSeconds : TabletDevice::SamplingMinutes);
    QCOMPARE(device->samplingMode(), seconds ? TabletDevice::SamplingSeconds : TabletDevice::SamplingMinutes);
    QCOMPARE(device->maxInterval(), seconds ? 16383 : 982980);
    QCOMPARE(device->setInterval(input), answer);
    QCOMPARE(device->intervalSetting(), staged);
}

void TestDs1925Decode::samplingModeSwitch()
{
    auto device = fromImage(missionImage(Mission()));
    // Valid in minutes mode, but far above the 16383 s that seconds mode can hold, so the switch
    // below has to clamp it.
    QVERIFY(device->setInterval(982980).isEmpty());
    device->setSamplingMode(TabletDevice::SamplingSeconds);
    QCOMPARE(device->intervalSetting(), 16383);
    device->setSamplingMode(TabletDevice::SamplingSeconds); // still seconds: nothing changes
    QCOMPARE(device->intervalSetting(), 16383);
    QVERIFY(device->setInterval(200).isEmpty());
    device->setSamplingMode(TabletDevice::SamplingMinutes);
    QCOMPARE(device->intervalSetting(), 180); // whole minutes, as the start writes them

    // Without an image the default of 60 survives both switches, although setInterval() would
    // raise it to 180: changing the mode does not enforce the lower limit.
    TabletDevice_DS1925 fresh(kRom, Image());
    fresh.setSamplingMode(TabletDevice::SamplingSeconds);
    QCOMPARE(fresh.intervalSetting(), 60);
    fresh.setSamplingMode(TabletDevice::SamplingMinutes);
    QCOMPARE(fresh.intervalSetting(), 60);
}

// Rounding up turns 630 s into 11 minutes, or 660 s, and lets 1006632839 reach the limit exactly.
// Values outside the range are staged as the nearest limit and answered with a message.
void TestDs1925Decode::setStartDelay_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("staged");
    QTest::addColumn<bool>("accepted");
    // Rounded up to whole minutes: the logger counts them from the start command.
    QTest::newRow("none") << 0 << 0 << true;
    QTest::newRow("1 s") << 1 << 60 << true;
    QTest::newRow("59 s") << 59 << 60 << true;
    QTest::newRow("1 min") << 60 << 60 << true;
    QTest::newRow("-1 s") << -1 << 0 << false;
    QTest::newRow("-120 s") << -120 << 0 << false;
    QTest::newRow("10 min 30 s") << 630 << 660 << true;
    QTest::newRow("one below the largest") << 1006632839 << 1006632840 << true;
    QTest::newRow("largest") << 1006632840 << 1006632840 << true;
    QTest::newRow("one past") << 1006632841 << 1006632840 << false;
    // Adding 59 for the rounding would overflow an int here, yet the answer must be the plain
    // refusal with the upper limit staged.
    QTest::newRow("int max") << std::numeric_limits<int>::max() << 1006632840 << false;
}

void TestDs1925Decode::setStartDelay()
{
    QFETCH(int, input);
    QFETCH(int, staged);
    QFETCH(bool, accepted);
    // Staging a delay needs no registers, so an empty image will do.
    TabletDevice_DS1925 device(kRom, Image());
    const QString answer = device.setStartDelay(input);
    QCOMPARE(device.startDelaySetting(), staged);
    QCOMPARE(answer, accepted ? QString()
                              : QStringLiteral("Задержка запуска миссии должна быть в промежутке [0..16777214] минут"));
}

// Thresholds outside 2..252 are clamped, and the low one is reported first: 1 and 300 name just
// the low limit though both change. Swapped values are staged in the right order but still
// answered with a message, and equal ones fall back to the full range.
void TestDs1925Decode::setTemperatureAlarms_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("stagedLow");
    QTest::addColumn<int>("stagedHigh");
    QTest::addColumn<QString>("answer");
    const QString order = QStringLiteral("Нижний температурный порог должен быть меньше верхнего порога");
    QTest::newRow("fine") << 60 << 150 << 60 << 150 << QString();
    QTest::newRow("equal") << 100 << 100 << 2 << 252 << order;
    QTest::newRow("swapped") << 120 << 80 << 80 << 120 << order;
    QTest::newRow("low out") << 1 << 300 << 2 << 252 << QStringLiteral("Нижний температурный порог за пределами измерения");
    QTest::newRow("high out") << 10 << 253 << 10 << 252 << QStringLiteral("Верхний температурный порог за пределами измерения");
}

void TestDs1925Decode::setTemperatureAlarms()
{
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, stagedLow);
    QFETCH(int, stagedHigh);
    QFETCH(QString, answer);
    // The same codes and answers are expected at both resolutions, as thresholds do not scale with
    // the sample width.
    for (TabletDevice::Resolution resolution : {TabletDevice::Resolution8Bit, TabletDevice::Resolution16Bit}) {
        auto device = fromImage(missionImage(Mission()));
        device->setTemperatureResolution(resolution);
        QCOMPARE(device->setTemperatureAlarms(Alarms{low, high}), answer);
        QCOMPARE(device->temperatureAlarmsSetting(), (Alarms{stagedLow, stagedHigh}));
    }
    TabletDevice_DS1925 device(kRom, Image());
    // Turning rollover off succeeds; turning it on is refused and leaves the setting off.
    QVERIFY(device.setRollover(false));
    QVERIFY(!device.setRollover(true));
    QVERIFY(!device.rolloverSetting());
}

void TestDs1925Decode::plannedTimes()
{
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    // Fixes the current time before the planned times are asked for: 12:00 plus the 600 s delay
    // gives 12:10.
    clock.setLocalWallTime(utc(2024, 6, 1, 12, 0));
    auto device = fromImage(missionImage(Mission()));
    QVERIFY(device->setInterval(300).isEmpty());
    QVERIFY(device->setStartDelay(600).isEmpty());
    QCOMPARE(device->plannedStart(), utc(2024, 6, 1, 12, 10));
    // The buffer is full one interval per sample after the start, so 125440 * 300 s; the 16-bit
    // capacity below halves that.
    QCOMPARE(device->plannedBufferFull(), utc(2024, 6, 1, 12, 10).addSecs(125440LL * 300));
    device->setTemperatureResolution(TabletDevice::Resolution16Bit);
    QCOMPARE(device->plannedBufferFull(), utc(2024, 6, 1, 12, 10).addSecs(62720LL * 300));
    // 02:30 happens twice that night in Berlin. The wall fields are kept as they are and
    // relabelled as UTC, so there is nothing to choose between, and the planned start moves to
    // this clock plus 10 minutes.
    QVERIFY(device->setClockSetting(QDateTime(QDate(2024, 10, 27), QTime(2, 30), Qt::LocalTime)));
    QCOMPARE(device->clockSetting(), utc(2024, 10, 27, 2, 30));
    QCOMPARE(device->plannedStart(), utc(2024, 10, 27, 2, 40));
}

// Runs the tests without a GUI application. The moc output is included below because the Q_OBJECT
// class lives in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDs1925Decode)
#include "tst_ds1925decode.moc"
