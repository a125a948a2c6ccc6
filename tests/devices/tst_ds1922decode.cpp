// Decoding of DS1922/DS1923 memory images built by hand (no bus), and the staged settings.

#include "ds1922formulas.h"
#include "ds1922testaccess.h"

#include "devices/ds1922/tabletdevice_ds1922.h"
#include "devices/tabletdevicefactory.h"
#include "tests/support/imagefields.h"
#include "tests/support/testtime.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace {

using Image = QVector<uchar>;
using D = TabletDevice_DS1922;
using namespace ds1922formulas;

// The first element is the family code, and createFromData() below refuses this ROM once that
// element is 0x21 or once only seven elements are left. The trailing zeros are accepted as they
// stand.
const QVector<short> kRom{0x41, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00};

// Log and calibration words are big-endian: 0x6480 at 0x1000 puts 0x64 at 0x1000 and 0x80 at
// 0x1001. Bits above the low 16 are masked off, and both addresses must already lie inside the
// image.
void putWordBE(Image &image, int address, int value)
{
    image[address] = static_cast<uchar>((value >> 8) & 0xFF);
    image[address + 1] = static_cast<uchar>(value & 0xFF);
}

// A complete image of a stopped mission: clock 2024-05-06 10:20:35, stamp 2024-05-06
// 08:00:10, rate 10 minutes, the given configuration code, mission control and counter.
// The calibration page is zero (no correction).
Image missionImage(int code, uchar control, int samples)
{
    // 0x3000 is 12288 bytes, the smallest size createFromData() accepts. The registers sit around
    // 0x200, the calibration words from 0x240, and the sample log fills 0x1000 to 0x2FFF, which is
    // 8192 bytes. Whatever is not set below stays zero, so a test writes only the bytes it cares
    // about.
    Image image(0x3000, 0);
    // BCD fields run from seconds up to the two-digit year, so the hour lands at 0x202, the day at
    // 0x203 and the month at 0x204. The stamp at 0x219 uses the same order, with its hour at
    // 0x21B.
    putBcd(image, 0x200, {35, 20, 10, 6, 5, 24});
    // Low byte of the sample rate. The value counts minutes because the control byte at 0x212
    // leaves the seconds-sampling bit clear, hence the steps of 600 seconds in the time checks.
    image[0x206] = 10;
    // Temperature thresholds are 8-bit codes, low then high. On the L scale 60 is 60 / 2 - 41 =
    // -11 °C and 200 is 59 °C. The two bytes after them are the humidity pair.
    image[0x208] = 60;
    image[0x209] = 200;
    image[0x20A] = 80;
    image[0x20B] = 240; // above 100 %RH
    image[0x212] = 0x01;
    image[0x213] = control;
    image[0x215] = 0x00;
    putBcd(image, 0x219, {10, 0, 8, 6, 5, 24});
    putU24(image, 0x220, samples);
    // A second counter, kept 100 above the mission counter so that a decoder reading the wrong one
    // fails the missionSampleCount() checks.
    putU24(image, 0x223, samples + 100);
    image[0x226] = static_cast<uchar>(code);
    return image;
}

// Takes the image by value because createFromData() empties an image it accepts. The copy lets a
// test go on changing its own image and build another device from it, as hours() and
// missionStartEstimate() do. A refused image gives a null pointer.
std::unique_ptr<D> fromImage(Image image)
{
    TabletDevice *device = D::createFromData(kRom, image);
    return std::unique_ptr<D>(static_cast<D *>(device));
}

// The datasheet's example calibration (°C as DS1922L codes, %RH as 16-bit humidity codes).
int tWord(double celsius) { return int(std::lround((celsius + 41.0) * 512.0)); }
// Inverts the humidity formula to a 12-bit code and moves it into the upper bits of the word. For
// 20 %RH: (0.614 + 0.958) * 4096 / 5.02 rounds to 1283, and times 16 that is 0x5030. The low four
// bits stay zero for the caller to fill.
int hWord(double rh) { return int(std::lround((rh * 0.0307 + 0.958) * 4096.0 / 5.02)) * 16; }

// Writes four temperature words at 0x240 to 0x247 and six humidity words at 0x248 to 0x253. They
// form pairs of nearby values, such as 60.0 and 56.41 %RH, from which the error curves are worked
// out.
void putCalibration(Image &image)
{
    putWordBE(image, 0x240, tWord(-10.1297));
    putWordBE(image, 0x242, tWord(-10.0625));
    putWordBE(image, 0x244, tWord(24.6483));
    putWordBE(image, 0x246, tWord(24.5));
    // ORing i + 3 puts 3 to 8 into the low four bits, which hWord() leaves clear. A decoder that
    // failed to mask them would get slightly different humidity points and miss the expected
    // curve.
    const double rh[6] = {20.0, 17.65, 60.0, 56.41, 90.0, 89.57};
    for (int i = 0; i < 6; ++i)
        putWordBE(image, 0x248 + 2 * i, hWord(rh[i]) | (i + 3)); // undefined low bits set
}

} // namespace

// Qt Test runs the private slots in the order declared here, and calls a slot once per row of the
// table its _data partner fills. Each test builds its own image and device, so the slots share no
// state and may be reordered. The expected values come from the separate formulas in
// ds1922formulas, not from the class under test.
class TestDs1922Decode : public QObject
{
    Q_OBJECT

private slots:
    void hours_data();
    void hours();
    void models_data();
    void models();
    void converters();
    void capacityTable_data();
    void capacityTable();
    void createFromData_data();
    void createFromData();
    void registeredWithTheFactory();
    void registerRecords();
    void layouts_data();
    void layouts();
    void ds1922IgnoresTheHumidityBit();
    void rolloverOrder();
    void overflowWithoutRollover();
    void clearedMemoryRecomputesFigures();
    void humidityLowBitsDropped();
    void temperatureCalibration_data();
    void temperatureCalibration();
    void humidityCalibrationAndCompensation();
    void humidityOnlyMission();
    void startUponAlarm_data();
    void startUponAlarm();
    void missionStartEstimate();
    void setInterval_data();
    void setInterval();
    void samplingModeSwitch();
    void setStartDelay_data();
    void setStartDelay();
    void setAlarms();
    void loggingModeAndCapacity();
    void noBusWithoutSession();
};

// Bit 6 selects 12-hour mode, where bit 5 means PM; in 24-hour mode bit 5 belongs to the tens
// digit, so 0x23 is 23. Twelve is the special case: 0x52 is 12 AM and gives 0, 0x72 is 12 PM and
// stays 12, while 0x71 is 11 PM and gives 23.
void TestDs1922Decode::hours_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("hour");
    QTest::newRow("24h 00") << 0x00 << 0;
    QTest::newRow("24h 23") << 0x23 << 23;
    QTest::newRow("12h 12 AM") << 0x52 << 0;
    QTest::newRow("12h 1 AM") << 0x41 << 1;
    QTest::newRow("12h 12 PM") << 0x72 << 12;
    QTest::newRow("12h 1 PM") << 0x61 << 13;
    QTest::newRow("12h 11 PM") << 0x71 << 23;
}

// Checks the hour byte alone first, then the same byte inside the clock and inside the mission
// stamp, since both must go through the same 12/24-hour handling.
void TestDs1922Decode::hours()
{
    QFETCH(int, byte);
    QFETCH(int, hour);
    QCOMPARE(D::decodeHour(static_cast<uchar>(byte)), hour);
    Image image = missionImage(0x40, 0xC1, 5);
    image[0x202] = static_cast<uchar>(byte);
    image[0x21B] = static_cast<uchar>(byte);
    auto device = fromImage(image);
    QVERIFY(device);
    QCOMPARE(device->deviceTime(), utc(2024, 5, 6, hour, 20, 35));
    QCOMPARE(device->missionStart(), utc(2024, 5, 6, hour, 0, 10));
    // QDateTime equality compares instants, so a local time for the same moment would pass the
    // checks above. The time spec has to be tested on its own.
    QCOMPARE(device->deviceTime().timeSpec(), Qt::UTC);

    image[0x204] = 0x82; // century bit ignored: February
    putBcd(image, 0x203, {30});
    device = fromImage(image);
    QVERIFY(!device->deviceTime().isValid()); // 30 February
}

// The 8-bit scales differ only in their offset: half the code minus 41 for L and DS1923, minus 1
// for T, plus 14 for E and F. Code 100 therefore reads 9, 49 or 64 °C. The lower limit follows the
// same rule: DS1923 starts at -20 °C, which is code (-20 + 41) * 2 = 42, while the others start at
// code 2.
void TestDs1922Decode::models_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("rawMin");
    QTest::addColumn<double>("at100");   // 8-bit code 100
    QTest::addColumn<bool>("humidity");

    QTest::newRow("L") << 0x40 << "VU-2L (DS1922L-F5)" << "VU-2 (DS1922)" << -40.0 << 85.0 << 2 << 9.0 << false;
    QTest::newRow("T") << 0x60 << "VU-2T (DS1922T-F5)" << "VU-2 (DS1922)" << 0.0 << 125.0 << 2 << 49.0 << false;
    QTest::newRow("E") << 0x80 << "VU-2E (DS1922E-F5)" << "VU-2 (DS1922)" << 15.0 << 140.0 << 2 << 64.0 << false;
    QTest::newRow("F") << 0xC0 << "VU-2F (DS1922F-F5)" << "VU-2 (DS1922)" << 15.0 << 140.0 << 2 << 64.0 << false;
    QTest::newRow("DS1923") << 0x20 << "VU-2V (DS1923-F5)" << "VU-2 (DS1923)" << -20.0 << 85.0 << 42 << 9.0 << true;
}

void TestDs1922Decode::models()
{
    QFETCH(int, code);
    QFETCH(QString, model);
    QFETCH(QString, family);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, rawMin);
    QFETCH(double, at100);
    QFETCH(bool, humidity);

    auto device = fromImage(missionImage(code, 0xC1, 3));
    QVERIFY(device);
    QCOMPARE(device->modelName(), model);
    QCOMPARE(device->familyName(), family);
    // temperatureRange() describes the mission in the image, here 8-bit.
    // temperatureRangeForSettings(), used further down, follows the staged resolution instead.
    const TabletDevice::Range &r8 = device->temperatureRange();
    QCOMPARE(r8.min, min);
    QCOMPARE(r8.max, max);
    QCOMPARE(r8.rawMin, rawMin);
    QCOMPARE(r8.rawMax, 252);
    QCOMPARE(r8.resolution, 0.5);
    QCOMPARE(r8.sampleValue(100), at100);
    QCOMPARE(r8.rawCode(at100), 100);
    device->setTemperatureResolution(TabletDevice::Resolution16Bit);
    const TabletDevice::Range &r16 = device->temperatureRangeForSettings();
    QCOMPARE(r16.resolution, 0.0625);
    // A 16-bit code carries the 8-bit code in its high byte, so thresholds stay 8-bit and the
    // shift of 8 relates the two. The low byte counts 1/256 of half a degree: 128 adds 0.25 °C, in
    // both directions of the conversion.
    QCOMPARE(r16.shift, 8);
    QCOMPARE(r16.thresholdValue(100), at100);
    QCOMPARE(r16.sampleValue(100 * 256 + 128), at100 + 0.25);
    QCOMPARE(r16.rawCode(at100 + 0.25), 100 * 256 + 128);

    QCOMPARE(device->temperatureResolutions(),
             (QStringList{QStringLiteral("Обычная точность [0.5°C]"),
                          QStringLiteral("Повышенная точность [0.0625°C]")}));
    QCOMPARE(device->samplingModes(),
             (QStringList{QStringLiteral("Минутная дискретизация измерений"),
                          QStringLiteral("Секундная дискретизация измерений")}));
    // Staged alarms begin at the limits of the measuring range, not at the thresholds 60 and 200
    // held in the image. The humidity alarms below behave alike: 50 and 205 rather than 80 and
    // 240.
    QCOMPARE(device->temperatureAlarmsSetting(), (Alarms{rawMin, 252}));
    if (humidity) {
        QCOMPARE(device->loggingModes().size(), 3);
        // The image logs temperature alone (0xC1), yet the staged mode of a DS1923 starts with
        // both channels. Staged settings are not a copy of the decoded mission.
        QCOMPARE(device->loggingMode(), TabletDevice::LoggingBoth);
        QCOMPARE(device->humidityResolutions(),
                 (QStringList{QStringLiteral("Обычная точность [0.64 %]"),
                              QStringLiteral("Повышенная точность [0.04 %]")}));
        QCOMPARE(device->humidityRange().rawMin, 50);
        QCOMPARE(device->humidityRange().rawMax, 205);
        QCOMPARE(device->humidityAlarmsSetting(), (Alarms{50, 205}));
    } else {
        // Without a humidity sensor there is no mode to choose: the list is empty and the mode is
        // fixed to temperature only. The humidity labels still exist, but with a placeholder step
        // of 1 %.
        QVERIFY(device->loggingModes().isEmpty());
        QCOMPARE(device->loggingMode(), TabletDevice::LoggingTemperatureOnly);
        QCOMPARE(device->humidityResolutions(),
                 (QStringList{QStringLiteral("Обычная точность [1 %]"),
                              QStringLiteral("Повышенная точность [1 %]")}));
    }
    QVERIFY(device->hasPassword());
    QCOMPARE(device->commentMaxLength(), 31);
    QVERIFY(!device->isReadProtected());
}

void TestDs1922Decode::converters()
{
    // Known answers: 8-bit code 100 and the 16-bit word 0x6480 on the L scale.
    QCOMPARE(D::rawToCelsiusL8(0x64), 9.0);
    // 0x6480 is 100.5 half degrees, so 50.25 - 41 = 9.25 °C. The T and E forms differ by their
    // offsets of -1 and +14.
    QCOMPARE(D::rawToCelsiusL16(0x6480), 9.25);
    QCOMPARE(D::celsiusToRawL16(9.25), 0x6480);
    QCOMPARE(D::rawToCelsiusT16(0x6480), 49.25);
    QCOMPARE(D::rawToCelsiusE16(0x6480), 64.25);
    // A step of 0x1234 gives fifteen codes from 0 to 65240, with varied high and low bytes, so
    // that a swapped or dropped byte shows up.
    for (int code = 0; code < 0x10000; code += 0x1234)
        QCOMPARE(D::rawToCelsiusL16(code), celsius16(code, -41));
    // Humidity: the datasheet's 8-bit and 12-bit forms.
    for (int hrh : {0, 50, 127, 205, 255})
        QCOMPARE(D::rawToHumidity8(hrh), rh8(hrh));
    for (int code : {0x0000, 0x7F90, 0x7F9F, 0x9F79, 0xFFFF})
        QCOMPARE(D::rawToHumidity16(code), rh16(code));
    // Only the upper 12 bits of a humidity word carry data; words that differ in the low four must
    // convert to the same value.
    QCOMPARE(D::rawToHumidity16(0x7F9F), D::rawToHumidity16(0x7F90));
    QCOMPARE(D::humidityToRaw8(D::rawToHumidity8(120)), 120);
}

// Mode 0 logs both channels, 1 temperature and 2 humidity. The log has 8192 bytes, so one 8-bit
// channel gets 8192 samples and two 16-bit channels 2048. The mixed cases are not 8192 / 3 = 2730
// but 2560, which uses 7680 bytes and leaves the last 512 unused.
void TestDs1922Decode::capacityTable_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("t16");
    QTest::addColumn<bool>("h16");
    QTest::addColumn<int>("capacity");
    QTest::newRow("T8") << 1 << false << false << 8192;
    QTest::newRow("T16") << 1 << true << false << 4096;
    QTest::newRow("H8") << 2 << false << false << 8192;
    QTest::newRow("H16") << 2 << false << true << 4096;
    QTest::newRow("T8 H8") << 0 << false << false << 4096;
    QTest::newRow("T8 H16") << 0 << false << true << 2560;
    QTest::newRow("T16 H8") << 0 << true << false << 2560;
    QTest::newRow("T16 H16") << 0 << true << true << 2048;
}

void TestDs1922Decode::capacityTable()
{
    QFETCH(int, mode);
    QFETCH(bool, t16);
    QFETCH(bool, h16);
    QFETCH(int, capacity);
    QCOMPARE(D::capacity(mode, t16, h16), capacity);
}

// Size and configuration code are both conditions. One byte below 12288 is refused, a longer image
// is accepted, and a code that names none of the supported models is refused even at the right
// size.
void TestDs1922Decode::createFromData_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("created");
    QTest::newRow("empty") << 0 << 0x40 << false;
    QTest::newRow("registers only") << 0x260 << 0x40 << false;
    QTest::newRow("one short") << 12287 << 0x40 << false;
    QTest::newRow("exact") << 12288 << 0x40 << true;
    QTest::newRow("long") << 20000 << 0x20 << true;
    QTest::newRow("unknown code") << 12288 << 0xA0 << false;
    QTest::newRow("DS2422 code") << 12288 << 0x00 << false;
}

void TestDs1922Decode::createFromData()
{
    QFETCH(int, size);
    QFETCH(int, code);
    QFETCH(bool, created);

    Image full = missionImage(code, 0xC1, 40);
    for (int i = 0; i < 40; ++i)
        full[0x1000 + i] = static_cast<uchar>(100 + i);
    // The tail past 0x3000 is filled with 0xEE while full keeps its 12288 bytes, so comparing
    // rawData() with full shows that the surplus is cut off.
    Image image = full;
    image.resize(size);
    for (int i = 0x3000; i < size; ++i)
        image[i] = 0xEE;
    const Image before = image;

    // Called directly instead of through fromImage(), because the test must see what happens to
    // the caller's image: emptied on success, untouched on refusal.
    std::unique_ptr<TabletDevice> device(D::createFromData(kRom, image));
    QCOMPARE(device != nullptr, created);
    if (!created) {
        QCOMPARE(image, before); // a refused image is left to the caller
        return;
    }
    QVERIFY(image.isEmpty()); // taken over
    QVERIFY(!device->identify()); // no session
    QVERIFY(device->isReadComplete());
    QCOMPARE(device->rawData(), full);
    QCOMPARE(device->missionSampleCount(), 40);
    QCOMPARE(device->chart(0)->values.size(), 40);
    bool complete = false;
    int percent = -1;
    // A device made from data counts as fully read, so readNext() succeeds at once, reports
    // completion and needs no session.
    QVERIFY(device->readNext(&complete, &percent));
    QVERIFY(complete);
    QCOMPARE(percent, 100);

    // Wrong family or ROM length: nothing is made.
    Image other = full;
    // The ROM is judged apart from the image: a wrong family code or a length of seven is refused
    // although the image itself is good. The size check at the end shows that neither refusal
    // consumed it.
    QVector<short> rom21 = kRom;
    rom21[0] = 0x21;
    QVERIFY(!D::createFromData(rom21, other));
    QVERIFY(!D::createFromData(kRom.mid(0, 7), other));
    QVERIFY(!D::create(rom21, nullptr));
    QCOMPARE(other.size(), 12288);
}

// The factory has to find the class by the family code in the first ROM element. It returns a base
// pointer, so the dynamic_cast proves the real type, and the model name shows that the
// configuration code was decoded on this path too.
void TestDs1922Decode::registeredWithTheFactory()
{
    QVERIFY(TabletDeviceFactory::instance().families().contains(0x41));
    Image image = missionImage(0x60, 0xC1, 12);
    std::unique_ptr<TabletDevice> device(TabletDeviceFactory::instance().createFromData(kRom, image));
    QVERIFY(dynamic_cast<D *>(device.get()));
    QCOMPARE(device->modelName(), QStringLiteral("VU-2T (DS1922T-F5)"));
    QCOMPARE(device->missionSampleCount(), 12);
}

// The records differ in what they write to bits without a field. Temperature alarm enable clears
// them (0xFF comes back as 0x03), whereas humidity alarm enable and mission control write ones
// (0xFC and 0xC0 by default). A change to toByte() must keep these fixed bits.
void TestDs1922Decode::registerRecords()
{
    D::TemperatureAlarmEnableReg t;
    t.fromByte(0xFF);
    QVERIFY(t.high && t.low);
    QCOMPARE(int(t.toByte()), 0x03);
    D::HumidityAlarmEnableReg h;
    QCOMPARE(int(h.toByte()), 0xFC);
    h.fromByte(0x02);
    QCOMPARE(int(h.toByte()), 0xFE);
    D::RtcControlReg r;
    r.fromByte(0x03);
    QVERIFY(r.secondsSampling && r.oscillatorOn);
    QCOMPARE(int(r.toByte()), 0x03);
    D::MissionControlReg m;
    QCOMPARE(int(m.toByte()), 0xC0);
    m.fromByte(0x3F);
    QCOMPARE(int(m.toByte()), 0xFF);
    // 0x1A sets bits 4, 3 and 1: rollover, 16-bit humidity and humidity logging. Bits 5, 2 and 0
    // are clear. Using set and clear bits side by side catches fields bound to a neighbouring bit.
    m.fromByte(0x1A);
    QVERIFY(m.rollover && m.humidity16 && m.logHumidity);
    QVERIFY(!m.startOnAlarm && !m.temperature16 && !m.logTemperature);
    D::AlarmStatusReg a;
    a.fromByte(0x8A);
    QVERIFY(a.batteryReset && a.humidityHigh && a.temperatureHigh);
    QVERIFY(!a.humidityLow && !a.temperatureLow);
    D::GeneralStatusReg g;
    // 0xDA also sets bits 7 and 6, which must not disturb the fields: bit 4 is waiting for an
    // alarm, bit 3 memory cleared and bit 1 mission running.
    g.fromByte(0xDA);
    QVERIFY(g.waitingForAlarm && g.memoryCleared && g.missionRunning);
}

// A single channel starts at 0x1000 whichever it is. With both, humidity follows the whole
// temperature segment, sized by capacity and not by samples taken: T8 H16 gives 0x1000 + 2560 =
// 0x1A00, T16 H8 gives 0x1000 + 2 * 2560 = 0x2400. The last row fills both segments to the brim,
// which must not yet count as overflow.
void TestDs1922Decode::layouts_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("humidityStart"); // 0: no humidity segment
    QTest::newRow("T8") << 0x01 << 300 << 8192 << 0;
    QTest::newRow("T16") << 0x05 << 300 << 4096 << 0;
    QTest::newRow("H8") << 0x02 << 300 << 8192 << 0x1000;
    QTest::newRow("H16") << 0x0A << 300 << 4096 << 0x1000;
    QTest::newRow("T8 H8") << 0x03 << 300 << 4096 << 0x2000;
    QTest::newRow("T8 H16") << 0x0B << 300 << 2560 << 0x1A00;
    QTest::newRow("T16 H8") << 0x07 << 300 << 2560 << 0x2400;
    QTest::newRow("T16 H16") << 0x0F << 300 << 2048 << 0x2000;
    QTest::newRow("T16 H16, full") << 0x0F << 2048 << 2048 << 0x2000;
}

// A DS1923 image with every sample distinct; the calibration page is zero, so only the
// temperature compensation changes humidity.
void TestDs1922Decode::layouts()
{
    QFETCH(int, control);
    QFETCH(int, samples);
    QFETCH(int, capacity);
    QFETCH(int, humidityStart);

    const bool logT = control & 0x01;
    const bool logH = control & 0x02;
    const bool t16 = control & 0x04;
    const bool h16 = control & 0x08;
    Image image = missionImage(0x20, static_cast<uchar>(0xC0 | control), samples);
    QVector<int> tCodes;
    QVector<int> hCodes;
    for (int i = 0; i < samples; ++i) {
        // The 16-bit codes climb by 11 and 7 per sample. The 8-bit codes cycle through 60 to 209
        // and 70 to 189 with different periods, so reading one channel's segment as the other's
        // does not go unnoticed.
        const int t = t16 ? 0x5000 + 11 * i : 60 + i % 150;
        const int h = h16 ? 0x6000 + 7 * i : 70 + i % 120;
        tCodes.append(t);
        hCodes.append(h);
        if (logT) {
            if (t16)
                putWordBE(image, 0x1000 + 2 * i, t);
            else
                image[0x1000 + i] = static_cast<uchar>(t);
        }
        if (logH) {
            if (h16)
                putWordBE(image, humidityStart + 2 * i, h);
            else
                image[humidityStart + i] = static_cast<uchar>(h);
        }
    }
    auto device = fromImage(image);
    QVERIFY(device);
    QCOMPARE(device->capacity(), capacity);
    QCOMPARE(device->hasTemperature(), logT);
    QCOMPARE(device->hasHumidity(), logH);
    QCOMPARE(device->chartCount(), logT && logH ? 2 : 1);
    QCOMPARE(device->isOverflow(), false);
    QCOMPARE(device->measurementStart(), utc(2024, 5, 6, 8, 0, 10));
    // n samples span n - 1 intervals: 300 samples at 10 minutes end 299 * 600 = 179400 seconds
    // after the stamp.
    QCOMPARE(device->measurementEnd(), utc(2024, 5, 6, 8, 0, 10).addSecs(600LL * (samples - 1)));

    // Charts are numbered by the channels logged, so humidity is chart 1 beside temperature but
    // chart 0 alone. Indexes outside the logged channels give a null pointer.
    const ChartData *tChart = logT ? device->chart(0) : nullptr;
    const ChartData *hChart = logH ? device->chart(logT ? 1 : 0) : nullptr;
    QVERIFY(device->chart(2) == nullptr);
    QVERIFY(device->chart(-1) == nullptr);
    if (tChart) {
        QCOMPARE(tChart->kind, 1);
        QCOMPARE(tChart->values.size(), samples);
        for (int i = 0; i < samples; ++i)
            QCOMPARE(tChart->values.at(i), t16 ? celsius16(tCodes.at(i), -41)
                                               : tCodes.at(i) / 2.0 - 41.0);
        // Thresholds come from the 8-bit registers even when the samples are 16-bit, so their
        // formula does not depend on t16.
        QCOMPARE(tChart->lowThreshold, 60 / 2.0 - 41.0);
        QCOMPARE(tChart->highThreshold, 200 / 2.0 - 41.0);
    }
    if (hChart) {
        QCOMPARE(hChart->kind, 2);
        QCOMPARE(hChart->values.size(), samples);
        for (int i = 0; i < samples; ++i) {
            // The order matters: convert, compensate with the temperature of the same index, and
            // only then clamp to 0 to 100. Clamping earlier would lose the excess that
            // compensation may bring back into range. Without a temperature channel there is
            // nothing to compensate with.
            double rh = h16 ? rh16(hCodes.at(i)) : rh8(hCodes.at(i));
            if (tChart)
                rh = compensated(rh, tChart->values.at(i));
            rh = qBound(0.0, rh, 100.0);
            QCOMPARE(hChart->values.at(i), rh);
        }
        QCOMPARE(hChart->lowThreshold, rh8(80));
        QCOMPARE(hChart->highThreshold, 100.0); // clamped
    }
}

// A DS1922 has no humidity sensor, so the humidity bit in its control byte must not split the log.
// The 0x55 bytes lie at 0x2000, where a split T8 H8 log would keep humidity. Capacity stays 8192,
// not 4096.
void TestDs1922Decode::ds1922IgnoresTheHumidityBit()
{
    Image image = missionImage(0x40, 0xC3, 20); // both logging bits
    for (int i = 0; i < 20; ++i) {
        image[0x1000 + i] = static_cast<uchar>(90 + i);
        image[0x2000 + i] = 0x55;
    }
    auto device = fromImage(image);
    QVERIFY(!device->hasHumidity());
    QCOMPARE(device->chartCount(), 1);
    QCOMPARE(device->capacity(), 8192);
    QCOMPARE(device->chart(0)->values.size(), 20);
    QCOMPARE(device->chart(0)->values.at(19), 109 / 2.0 - 41.0);
    QVERIFY(device->chart(1) == nullptr);
}

// With 5000 samples in 4096 slots the next slot to write, 5000 % 4096 = 904, holds the oldest
// sample. The chart must run from slot 904 to 4095 and then from 0 to 903, so slot 0 appears at
// index 4096 - 904 = 3192.
void TestDs1922Decode::rolloverOrder()
{
    Image image = missionImage(0x40, 0xD5, 5000); // rollover, 16-bit temperature: cap 4096
    for (int i = 0; i < 4096; ++i)
        putWordBE(image, 0x1000 + 2 * i, 0x4000 + 4 * i);
    auto device = fromImage(image);
    QCOMPARE(device->capacity(), 4096);
    QVERIFY(device->isOverflow());
    const QVector<double> &v = device->chart(0)->values;
    QCOMPARE(v.size(), 4096);
    QCOMPARE(v.first(), D::rawToCelsiusL16(0x4000 + 4 * 904));
    QCOMPARE(v.at(4095 - 904), D::rawToCelsiusL16(0x4000 + 4 * 4095));
    QCOMPARE(v.at(4096 - 904), D::rawToCelsiusL16(0x4000));
    QCOMPARE(v.last(), D::rawToCelsiusL16(0x4000 + 4 * 903));
    const QDateTime stamp = utc(2024, 5, 6, 8, 0, 10);
    QCOMPARE(device->measurementEnd(), stamp.addSecs(4999LL * 600));
    // The newest sample lies 4999 intervals after the stamp and the log covers 4095 intervals, so
    // the oldest kept sample is number 904, counted from zero, 904 * 600 seconds after the stamp.
    QCOMPARE(device->measurementStart(), stamp.addSecs(4999LL * 600 - 4095LL * 600));
    QCOMPARE(device->missionEnd(), stamp.addSecs(4999LL * 600));
}

// Without rollover the log keeps the first 4096 samples in slot order while the counter runs on.
// The measurements therefore end after 4095 intervals, but the mission itself after 4999.
void TestDs1922Decode::overflowWithoutRollover()
{
    Image image = missionImage(0x40, 0xC5, 5000);
    for (int i = 0; i < 4096; ++i)
        putWordBE(image, 0x1000 + 2 * i, 0x4000 + 4 * i);
    auto device = fromImage(image);
    QVERIFY(device->isOverflow());
    const QVector<double> &v = device->chart(0)->values;
    QCOMPARE(v.size(), 4096);
    QCOMPARE(v.first(), D::rawToCelsiusL16(0x4000));
    const QDateTime stamp = utc(2024, 5, 6, 8, 0, 10);
    QCOMPARE(device->measurementEnd(), stamp.addSecs(4095LL * 600));
    QCOMPARE(device->missionEnd(), stamp.addSecs(4999LL * 600));
    QCOMPARE(device->missionSampleCount(), 5000);
}

// No figure of an earlier decode survives one of memory that holds no samples.
void TestDs1922Decode::clearedMemoryRecomputesFigures()
{
    Image image = missionImage(0x40, 0xC1, 30);
    for (int i = 0; i < 30; ++i)
        image[0x1000 + i] = static_cast<uchar>(100 + i);
    auto device = fromImage(image);
    QCOMPARE(device->chart(0)->values.size(), 30);
    QVERIFY(device->chart(0)->max > 20.0);

    // The two variants are the two ways to hold no samples: the cleared flag with a counter still
    // at 30, and a counter of zero. Either must empty the chart.
    for (int variant = 0; variant < 2; ++variant) {
        // New thresholds are written into the device's own image to show that decode() refreshes
        // them even without samples: 90 gives 4 °C and 110 gives 14 °C.
        Ds1922TestAccess::image(*device)[0x208] = 90;
        Ds1922TestAccess::image(*device)[0x209] = 110;
        if (variant == 0)
            Ds1922TestAccess::image(*device)[0x215] = 0x08; // memory cleared, counter still 30
        else
            putU24(Ds1922TestAccess::image(*device), 0x220, 0);
        device->decode();
        const ChartData *c = device->chart(0);
        QVERIFY(c->values.isEmpty());
        // The 30 samples peaked at code 129, or 23.5 °C. The figure must fall back to zero instead
        // of keeping that peak.
        QCOMPARE(c->max, 0.0);
        QCOMPARE(c->average, 0.0);
        QCOMPARE(c->lowThreshold, 90 / 2.0 - 41.0);
        QCOMPARE(c->highThreshold, 110 / 2.0 - 41.0);
        // Restores flag and counter so that the second variant also starts from a chart of 30
        // values. It shows too that an empty decode leaves the samples in the image intact.
        Ds1922TestAccess::image(*device)[0x215] = 0x00;
        putU24(Ds1922TestAccess::image(*device), 0x220, 30);
        device->decode();
        QCOMPARE(device->chart(0)->values.size(), 30);
    }
}

void TestDs1922Decode::humidityLowBitsDropped()
{
    Image image = missionImage(0x20, 0xCA, 2); // humidity only, 16-bit
    putWordBE(image, 0x1000, 0x7F9F);
    putWordBE(image, 0x1002, 0x7F90);
    // Unlike the log words, this register is little-endian. Read the other way round it would be
    // 0x9F79, a different humidity even after the low four bits are dropped.
    image[0x20E] = 0x9F; // latest humidity, LE: 0x799F
    image[0x20F] = 0x79;
    auto device = fromImage(image);
    const QVector<double> &v = device->chart(0)->values;
    QCOMPARE(v.size(), 2);
    QCOMPARE(v.at(0), rh16(0x7F90));
    QCOMPARE(v.at(1), rh16(0x7F90));
    QCOMPARE(device->currentHumidity(), rh16(0x7990));
}

// k is the offset of the model's scale and reference the third temperature point of the error
// curve. Correction applies only above floor: -300 lies below each scale, so all samples are
// corrected; 1000 lies above, so none is; F is corrected from just over 130 °C.
void TestDs1922Decode::temperatureCalibration_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("reference");
    QTest::addColumn<double>("floor");
    QTest::newRow("L") << 0x40 << -41 << 60 << -300.0;
    QTest::newRow("T") << 0x60 << -1 << 90 << -300.0;
    QTest::newRow("F") << 0xC0 << 14 << 130 << 130.0;
    QTest::newRow("E: never") << 0x80 << 14 << 0 << 1000.0;
    QTest::newRow("DS1923") << 0x20 << -41 << 60 << -300.0;
}

void TestDs1922Decode::temperatureCalibration()
{
    QFETCH(int, code);
    QFETCH(int, k);
    QFETCH(int, reference);
    QFETCH(double, floor);

    const QVector<int> codes{0x0800, 0x3000, 0x5A40, 0x7000, 0x9FE0, 0xC000, 0xDE00, 0xEC00, 0xF200};
    Image image = missionImage(code, 0xC5, codes.size());
    // tWord() builds these words on the L scale, and the bytes are the same for each model. On the
    // T scale the word made from -10.0625 °C reads 29.9375 °C, so the expected curve has to be
    // built with the model's k.
    putCalibration(image);
    for (int i = 0; i < codes.size(); ++i)
        putWordBE(image, 0x1000 + 2 * i, codes.at(i));
    auto device = fromImage(image);

    // The words are converted on the model's own scale.
    const Quadratic err = temperatureError(device->rawData().mid(0x240, 32), k, reference);
    const QVector<double> &v = device->chart(0)->values;
    QCOMPARE(v.size(), codes.size());
    int corrected = 0;
    for (int i = 0; i < codes.size(); ++i) {
        const double raw = celsius16(codes.at(i), k);
        // The error is evaluated at the raw temperature and subtracted. The comparison below uses
        // an absolute tolerance because QCOMPARE's is relative and becomes very strict for results
        // near 0 °C.
        const double expected = raw > floor ? raw - err.at(raw) : raw;
        QVERIFY2(std::fabs(v.at(i) - expected) < 1e-9,
                 qPrintable(QStringLiteral("%1: %2 != %3").arg(i).arg(v.at(i)).arg(expected)));
        corrected += raw > floor;
    }
    if (code == 0xC0) {
        // On the F scale 0xDE00 is 222 / 2 + 14 = 125 °C and stays raw, while 0xEC00 and 0xF200
        // exceed 130 °C. The count guards against a code list that would never cross the limit.
        QCOMPARE(corrected, 2); // 132 and 135 °C, not 125 °C
        QVERIFY(v.first() == celsius16(codes.first(), k));
    }
    if (code == 0x80) {
        for (int i = 0; i < codes.size(); ++i)
            QCOMPARE(v.at(i), celsius16(codes.at(i), k));
    }
    // All-zero or erased calibration words: no correction at all.
    for (uchar fill : {uchar(0x00), uchar(0xFF)}) {
        // Only the eight bytes of temperature words are overwritten. The charts hold the result of
        // the last decode, so decode() must run again before the comparison.
        for (int a = 0x240; a < 0x248; ++a)
            Ds1922TestAccess::image(*device)[a] = fill;
        device->decode();
        for (int i = 0; i < codes.size(); ++i)
            QCOMPARE(device->chart(0)->values.at(i), celsius16(codes.at(i), k));
    }
}

// Follows the full humidity path: temperature is corrected first, humidity loses its own
// calibration error, and the result is compensated with the corrected temperature, not the raw
// one. Several humidity words have low bits set, which must not influence the result.
void TestDs1922Decode::humidityCalibrationAndCompensation()
{
    const int n = 6;
    Image image = missionImage(0x20, 0xCF, n); // both channels, 16-bit: humidity at 0x2000
    putCalibration(image);
    const QVector<int> t{0x3000, 0x4200, 0x5000, 0x6000, 0x7000, 0x3A00};
    const QVector<int> h{0x4000, 0x6A3F, 0x8005, 0xA00C, 0xC00F, 0xF800};
    for (int i = 0; i < n; ++i) {
        putWordBE(image, 0x1000 + 2 * i, t.at(i));
        putWordBE(image, 0x2000 + 2 * i, h.at(i));
    }
    auto device = fromImage(image);

    const QVector<uchar> page = device->rawData().mid(0x240, 32);
    const Quadratic tErr = temperatureError(page, -41, 60);
    const Quadratic hErr = humidityError(page);

    const QVector<double> &tv = device->chart(0)->values;
    const QVector<double> &hv = device->chart(1)->values;
    QCOMPARE(hv.size(), n);
    bool clamped = false;
    for (int i = 0; i < n; ++i) {
        const double tRaw = celsius16(t.at(i), -41);
        const double tCorr = tRaw - tErr.at(tRaw);
        QVERIFY(std::fabs(tv.at(i) - tCorr) < 1e-9);
        const double hRaw = rh16(h.at(i));
        double expected = compensated(hRaw - hErr.at(hRaw), tCorr);
        // Records whether the clamp took effect at all. If each expected value lay within 0 to
        // 100, the comparison would pass without testing it.
        clamped = clamped || expected > 100.0 || expected < 0.0;
        expected = qBound(0.0, expected, 100.0);
        QVERIFY2(std::fabs(hv.at(i) - expected) < 1e-9,
                 qPrintable(QStringLiteral("%1: %2 != %3").arg(i).arg(hv.at(i)).arg(expected)));
    }
    QVERIFY(clamped); // the last sample lies above 100 %RH
    QCOMPARE(hv.last(), 100.0);
    // The maximum must be taken from the clamped values, so it cannot exceed 100 either.
    QCOMPARE(device->chart(1)->max, 100.0);
}

void TestDs1922Decode::humidityOnlyMission()
{
    Image image = missionImage(0x20, 0xC2, 3);
    putCalibration(image);
    image[0x1000] = 120;
    image[0x1001] = 130;
    image[0x1002] = 140;
    auto device = fromImage(image);
    QCOMPARE(device->chartCount(), 1);
    QCOMPARE(device->chart(0)->kind, 2);
    QVERIFY(device->chart(1) == nullptr);
    // Internally slot 0 remains the temperature chart and is empty here, while the public chart(0)
    // skips it and returns humidity.
    QVERIFY(Ds1922TestAccess::charts(*device).at(0).values.isEmpty());
    // Calibrated, not compensated.
    const QVector<double> &hv = device->chart(0)->values;
    QCOMPARE(hv.size(), 3);
    const Quadratic hErr = humidityError(device->rawData().mid(0x240, 32));
    for (int i = 0; i < 3; ++i) {
        const double raw = rh8(120 + 10 * i);
        QVERIFY(std::fabs(hv.at(i) - (raw - hErr.at(raw))) < 1e-9);
    }
}

// With start upon alarm a counter of zero is ambiguous: one entry exists if the mission has a
// stamp, none while it still waits (status 0x12, no stamp). At 8191 counted the log is exactly
// full with 8192 entries, which is not an overflow; at 8200 there are 8201 entries.
void TestDs1922Decode::startUponAlarm_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("rollover");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("stamp");
    QTest::addColumn<int>("entries");
    QTest::newRow("logging, 9 counted") << 9 << false << 0x00 << true << 10;
    QTest::newRow("logging, none counted yet") << 0 << false << 0x02 << true << 1;
    QTest::newRow("still waiting") << 0 << false << 0x12 << false << 0;
    QTest::newRow("full log: capacity - 1 counted") << 8191 << false << 0x00 << true << 8192;
    QTest::newRow("rolled over") << 8200 << true << 0x00 << true << 8201;
}

// The alarm sample is entry 0 and not counted: the log holds counter + 1 entries.
void TestDs1922Decode::startUponAlarm()
{
    QFETCH(int, counter);
    QFETCH(bool, rollover);
    QFETCH(int, status);
    QFETCH(bool, stamp);
    QFETCH(int, entries);

    // 0xE1 sets the start-on-alarm bit beside temperature logging, and 0x10 adds rollover.
    Image image = missionImage(0x40, static_cast<uchar>(0xE1 | (rollover ? 0x10 : 0)), counter);
    image[0x215] = static_cast<uchar>(status);
    if (!stamp)
        std::fill(image.begin() + 0x219, image.begin() + 0x21F, uchar(0));
    // A cycle of 251 does not divide 8192, so the codes do not line up across the wrap and a chart
    // started at the wrong slot shows.
    for (int i = 0; i < 8192; ++i)
        image[0x1000 + i] = static_cast<uchar>(i % 251);
    auto device = fromImage(image);
    QCOMPARE(device->missionSampleCount(), counter);
    QCOMPARE(device->isOverflow(), entries > 8192);
    const QVector<double> &v = device->chart(0)->values;
    QCOMPARE(v.size(), qMin(entries, 8192));
    // The oldest slot follows from the entries, not from the counter: 8201 % 8192 = 9. Using the
    // counter of 8200 would start at slot 8, one sample off.
    const int first = entries > 8192 ? entries % 8192 : 0;
    for (int k = 0; k < v.size(); k += 97)
        QCOMPARE(v.at(k), ((first + k) % 8192 % 251) / 2.0 - 41.0);
    const QDateTime t0 = utc(2024, 5, 6, 8, 0, 10);
    if (entries > 0) {
        // The alarm sample sits at the stamp itself, so the last entry comes entries - 1 intervals
        // later: 9 counted make 10 entries and an end 5400 seconds after the stamp. The start is
        // found by going back from the end over the values kept.
        QCOMPARE(device->measurementEnd(), t0.addSecs(600LL * (entries - 1)));
        QCOMPARE(device->measurementStart(),
                 t0.addSecs(600LL * (entries - 1) - 600LL * (v.size() - 1)));
    } else {
        QVERIFY(!device->measurementStart().isValid());
        QCOMPARE(device->missionStateText(), QStringLiteral("Ожидание нарушения порога"));
        QVERIFY(!device->missionStart().isValid());
    }
    if (!(status & 0x02) && entries > 0)
        QCOMPARE(device->missionEnd(), t0.addSecs(600LL * (entries - 1)));
}

// With no stamp, a running mission's start is estimated as clock plus remaining delay, with the
// seconds dropped: 10:20:35 plus 5 minutes gives 10:25:00. A stopped mission with no sample has no
// start at all, although the delay bytes are unchanged.
void TestDs1922Decode::missionStartEstimate()
{
    Image image = missionImage(0x40, 0xC1, 0);
    image[0x215] = 0x02; // running, no sample yet
    std::fill(image.begin() + 0x219, image.begin() + 0x21F, uchar(0));
    putU24(image, 0x216, 5);
    auto device = fromImage(image);
    QCOMPARE(device->missionStateText(), QStringLiteral("Ожидание задержки запуска"));
    QCOMPARE(device->startDelay(), 300);
    QCOMPARE(device->missionStart(), utc(2024, 5, 6, 10, 25, 0));
    QVERIFY(!device->missionEnd().isValid());

    image[0x215] = 0x00; // stopped before the first sample
    device = fromImage(image);
    QVERIFY(!device->missionStart().isValid());
    QCOMPARE(device->missionStateText(), QStringLiteral("Миссия остановлена"));
}

// An empty answer means the request was taken as it is. A rejected request still stores a usable
// value: 90 seconds in minutes mode becomes 60, and 20000 in seconds mode becomes 16383. The top
// in minutes is 16383 * 60 = 982980, and one second above it gets the range message, not the one
// about seconds.
void TestDs1922Decode::setInterval_data()
{
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("answer");
    const QString secRange = QStringLiteral("Интервал измерений должен быть в промежутке [1..16383] секунд");
    const QString minRange = QStringLiteral("Интервал измерений должен быть в промежутке [1..16383] минут");
    const QString noSeconds = QStringLiteral("Интервал измерений не должен содержать секунды");
    QTest::newRow("min 90") << false << 90 << 60 << noSeconds;
    QTest::newRow("min 59") << false << 59 << 60 << minRange;
    QTest::newRow("min 600") << false << 600 << 600 << QString();
    QTest::newRow("min top") << false << 982980 << 982980 << QString();
    QTest::newRow("min above") << false << 982981 << 982980 << minRange;
    QTest::newRow("sec 1") << true << 1 << 1 << QString();
    QTest::newRow("sec 0") << true << 0 << 1 << secRange;
    QTest::newRow("sec 20000") << true << 20000 << 16383 << secRange;
}

void TestDs1922Decode::setInterval()
{
    QFETCH(bool, seconds);
    QFETCH(int, request);
    QFETCH(int, stored);
    QFETCH(QString, answer);
    auto device = fromImage(missionImage(0x40, 0xC1, 0));
    // The mode has to be staged before the interval, since it decides both the permitted range and
    // the unit named in the message.
    device->setSamplingMode(seconds ? TabletDevice::SamplingSeconds : TabletDevice::SamplingMinutes);
    QCOMPARE(device->setInterval(request), answer);
    QCOMPARE(device->intervalSetting(), stored);
    QCOMPARE(device->maxInterval(), seconds ? 16383 : 982980);
}

void TestDs1922Decode::samplingModeSwitch()
{
    auto device = fromImage(missionImage(0x40, 0xC1, 0));
    device->setSamplingMode(TabletDevice::SamplingSeconds);
    QCOMPARE(device->samplingMode(), TabletDevice::SamplingSeconds);
    // Switching modes refits the staged interval to the new one. Ten seconds rises to the
    // one-minute minimum, 982980 falls to 16383, going back to minutes cuts that to 273 whole
    // minutes, and 150 becomes 120.
    device->setInterval(10);
    device->setSamplingMode(TabletDevice::SamplingMinutes);
    QCOMPARE(device->intervalSetting(), 60);
    device->setInterval(982980);
    device->setSamplingMode(TabletDevice::SamplingSeconds);
    QCOMPARE(device->intervalSetting(), 16383);
    // Back to minutes: whole minutes only, as a minutes write carries them.
    device->setSamplingMode(TabletDevice::SamplingMinutes);
    QCOMPARE(device->intervalSetting(), 16380);
    device->setSamplingMode(TabletDevice::SamplingSeconds);
    device->setInterval(150);
    device->setSamplingMode(TabletDevice::SamplingMinutes);
    QCOMPARE(device->intervalSetting(), 120);
    device->setSamplingMode(TabletDevice::SamplingMinutes); // no change: nothing happens
    QCOMPARE(device->intervalSetting(), 120);
}

// The stored delay is the request in whole minutes plus one: 0 gives 60 and 90 gives 120. An
// out-of-range request is first limited and then treated the same, so -120 stores 60 along with
// the error. The largest request, 16777214 minutes, stores 16777215, which still fits the 24-bit
// field.
void TestDs1922Decode::setStartDelay_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("error");
    QTest::newRow("0") << 0 << 60 << false;
    QTest::newRow("90") << 90 << 120 << false;
    QTest::newRow("-1") << -1 << 60 << true;
    QTest::newRow("-120") << -120 << 60 << true;
    QTest::newRow("top") << 1006632840 << 1006632900 << false;
    QTest::newRow("above") << 1006632900 << 1006632900 << true;
}

void TestDs1922Decode::setStartDelay()
{
    QFETCH(int, request);
    QFETCH(int, stored);
    QFETCH(bool, error);
    auto device = fromImage(missionImage(0x40, 0xC1, 0));
    const QString answer = device->setStartDelay(request);
    QCOMPARE(answer.isEmpty(), !error);
    if (error)
        QCOMPARE(answer, QStringLiteral("Задержка запуска миссии должна быть в промежутке [0..16777214] минут"));
    QCOMPARE(device->startDelaySetting(), stored);
    QCOMPARE(device->maxStartDelay(), 1006632840);
    // Summer time begins on this date in much of Europe. The planned start must be the clock plus
    // the stored seconds, counted in UTC, with no jump of an hour.
    const QDateTime clock = utc(2024, 3, 31, 1, 59, 30);
    device->setClockSetting(clock);
    QCOMPARE(device->plannedStart(), clock.addSecs(stored));
}

void TestDs1922Decode::setAlarms()
{
    auto device = fromImage(missionImage(0x40, 0xC1, 0));
    // Equal thresholds cannot be put in order, so the pair is refused and the earlier setting
    // stays. The later cases differ: they return a message but still store a corrected pair.
    QCOMPARE(device->setTemperatureAlarms(Alarms{100, 100}),
             QStringLiteral("Нижний температурный порог должен быть меньше верхнего порога"));
    QCOMPARE(device->temperatureAlarmsSetting(), (Alarms{2, 252}));
    // The result matches limiting 300 to the top code 252 and then ordering the pair, which leaves
    // 50 as the low threshold. The message names the low value, as it was passed in.
    QCOMPARE(device->setTemperatureAlarms(Alarms{300, 50}),
             QStringLiteral("Нижний температурный порог за пределами измерения"));
    QCOMPARE(device->temperatureAlarmsSetting(), (Alarms{50, 252}));
    QCOMPARE(device->setTemperatureAlarms(Alarms{50, 260}),
             QStringLiteral("Верхний температурный порог за пределами измерения"));
    QCOMPARE(device->setTemperatureAlarms(Alarms{50, 120}), QString());
    QCOMPARE(device->temperatureAlarmsSetting(), (Alarms{50, 120}));

    auto ds1923 = fromImage(missionImage(0x20, 0xC3, 0));
    QCOMPARE(ds1923->setHumidityAlarms(Alarms{40, 100}),
             QStringLiteral("Нижний порог влажности за пределами измерения"));
    QCOMPARE(ds1923->humidityAlarmsSetting(), (Alarms{50, 100}));
    // A reversed pair is stored in ascending order, yet the message is still returned to tell the
    // caller that the input was changed.
    QCOMPARE(ds1923->setHumidityAlarms(Alarms{120, 110}),
             QStringLiteral("Нижний порог влажности должен быть меньше верхнего порога"));
    QCOMPARE(ds1923->humidityAlarmsSetting(), (Alarms{110, 120}));
    QCOMPARE(ds1923->setHumidityAlarms(Alarms{60, 206}),
             QStringLiteral("Верхний порог влажности за пределами измерения"));
}

// The planned capacity follows staged mode and resolutions: both at 8 bits give 4096, 16-bit
// humidity lowers it to 2560, and humidity alone at 16 bits gives 4096.
void TestDs1922Decode::loggingModeAndCapacity()
{
    auto device = fromImage(missionImage(0x20, 0xC3, 0));
    QCOMPARE(device->capacityForSettings(), 4096);
    device->setHumidityResolution(TabletDevice::Resolution16Bit);
    QCOMPARE(device->capacityForSettings(), 2560);
    device->setLoggingMode(TabletDevice::LoggingHumidityOnly);
    QVERIFY(!device->temperatureInSettings());
    QVERIFY(device->humidityInSettings());
    QCOMPARE(device->capacityForSettings(), 4096);
    // Index 7 is outside the list of three modes and falls back to logging both channels, so the
    // capacity returns to 2560.
    device->setLoggingMode(TabletDevice::loggingModeAt(7));
    QCOMPARE(device->loggingMode(), TabletDevice::LoggingBoth);
    device->setClockSetting(utc(2024, 10, 27, 1, 0));
    device->setInterval(600);
    device->setStartDelay(0);
    // A delay of 0 is stored as one minute, hence the start at 01:01. The buffer counts as full
    // after 2560 whole intervals, one more than lie between the first and the last sample.
    QCOMPARE(device->plannedBufferFull(), utc(2024, 10, 27, 1, 1).addSecs(2560LL * 600));

    auto ds1922 = fromImage(missionImage(0x60, 0xC1, 0));
    ds1922->setLoggingMode(TabletDevice::LoggingHumidityOnly); // no logging modes: nothing happens
    QCOMPARE(ds1922->loggingMode(), TabletDevice::LoggingTemperatureOnly);
    QCOMPARE(ds1922->capacityForSettings(), 8192);
}

// Operations that need the bus must fail in an orderly way when the device was made from data.
// stopMission() is the exception, since the image shows no running mission.
void TestDs1922Decode::noBusWithoutSession()
{
    auto device = fromImage(missionImage(0x40, 0xC1, 5));
    QVERIFY(!device->identify());
    QVERIFY(!device->readStatus());
    QVERIFY(!device->startMission());
    QCOMPARE(device->setComment(QStringLiteral("x")), QStringLiteral("Ошибка записи комментария"));
    QVERIFY(device->stopMission()); // no mission as read: nothing to do
}

// A guiless main creates a QCoreApplication, so the tests run without a display. The .moc include
// after it is required because a Q_OBJECT class is defined in this .cpp; without it the class's
// meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(TestDs1922Decode)
#include "tst_ds1922decode.moc"
