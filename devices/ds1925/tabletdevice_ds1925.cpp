// DS1925 identification, decoding of the memory image and the interface answers.

#include "devices/ds1925/tabletdevice_ds1925.h"

#include "devices/loggerclock.h"
#include "devices/loggerpasswords.h"

#include <algorithm>

namespace {

constexpr int kFamily = 0x53;
// Four FF bytes read as this count; decodeDeviceTime answers it with an invalid QDateTime, which
// callers detect through isValid().
constexpr quint32 kNoTime = 0xFFFFFFFFu;
constexpr quint32 kEpoch2000Limit = 946684800u; // 2000-01-01 counted from 1970

const QDateTime &epoch1970()
{
    static const QDateTime t(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    return t;
}

const QDateTime &epoch2000()
{
    static const QDateTime t(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    return t;
}

// Lowest byte first. Each byte is widened to quint32 before its shift, because a top byte of 0x80
// or more shifted by 24 would not fit a signed int.
quint32 u32At(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Register records

void TabletDevice_DS1925::AlarmEnableReg::fromByte(uchar b)
{
    high = testBit(b, 1);
    low = testBit(b, 0);
}

uchar TabletDevice_DS1925::AlarmEnableReg::toByte() const
{
    return static_cast<uchar>((high ? 0x02 : 0) | (low ? 0x01 : 0));
}

void TabletDevice_DS1925::RtcControlReg::fromByte(uchar b)
{
    secondsSampling = testBit(b, 1);
    oscillatorOn = testBit(b, 0);
}

uchar TabletDevice_DS1925::RtcControlReg::toByte() const
{
    return static_cast<uchar>((secondsSampling ? 0x02 : 0) | (oscillatorOn ? 0x01 : 0));
}

void TabletDevice_DS1925::MissionControlReg::fromByte(uchar b)
{
    startOnAlarm = testBit(b, 5);
    temperature16 = testBit(b, 2);
    logTemperature = testBit(b, 0);
}

uchar TabletDevice_DS1925::MissionControlReg::toByte() const
{
    // The two top bits are set whatever the fields hold. Logging in 16 bits gives 0xC0 | 0x04 |
    // 0x01 = 0xC5, and a start on alarm makes it 0xE5.
    return static_cast<uchar>(0xC0 | (startOnAlarm ? 0x20 : 0) | (temperature16 ? 0x04 : 0)
                              | (logTemperature ? 0x01 : 0));
}

void TabletDevice_DS1925::AlarmStatusReg::fromByte(uchar b)
{
    batteryReset = testBit(b, 7);
    temperatureHigh = testBit(b, 1);
    temperatureLow = testBit(b, 0);
}

void TabletDevice_DS1925::GeneralStatusReg::fromByte(uchar b)
{
    waitingForAlarm = testBit(b, 4);
    memoryCleared = testBit(b, 3);
    missionRunning = testBit(b, 1);
}

// ---------------------------------------------------------------------------------------
// Construction

TabletDevice_DS1925::TabletDevice_DS1925(const QVector<short> &rom, TabletSession *session)
    : TabletDevice(rom, session)
    , range8(TabletDevice::defaultRange)
    , range16(TabletDevice::defaultRange)
{
    // A failure here is not reported: it leaves chipModel empty, which create() notices through
    // modelName() and answers with a full identify().
    identifyModel(); // no read password in use yet: the blank one is sent
}

TabletDevice_DS1925::TabletDevice_DS1925(const QVector<short> &rom, const QVector<uchar> &data)
    : TabletDevice(rom, nullptr)
    , image(data)
    , range8(TabletDevice::defaultRange)
    , range16(TabletDevice::defaultRange)
{
    if (image.size() > kMaxImageSize)
        image.resize(kMaxImageSize);
    // This check also guards the read of 0x226 below: an image without the whole register block is
    // asked for the largest size, and any other for at least 0x1000 bytes.
    if (image.size() < requiredImageSize())
        return;
    // The model comes before decoding, since it sets the ranges that turn raw counts into degrees
    // and creates the series that decodeLog() fills.
    if (!setupModel(image.at(0x226)))
        return;
    decodeRegisters();
    decodeLog();
}

TabletDevice_DS1925::~TabletDevice_DS1925() = default;

TabletDevice *TabletDevice_DS1925::create(const QVector<short> &rom, TabletSession *session)
{
    if (rom.size() != 8 || rom.at(0) != kFamily)
        return nullptr;
    // The caller owns the result. It is returned even when identify() fails too, so an empty
    // modelName() is the sign of an unidentified logger.
    auto *device = new TabletDevice_DS1925(rom, session);
    if (device->modelName().isEmpty())
        device->identify();
    return device;
}

TabletDevice *TabletDevice_DS1925::createFromData(const QVector<short> &rom, QVector<uchar> &data)
{
    if (rom.size() != 8 || rom.at(0) != kFamily)
        return nullptr;
    auto *device = new TabletDevice_DS1925(rom, data);
    // Unlike create(), an image that is incomplete or carries another configuration code yields
    // null, and the object is freed here.
    if (device->modelName().isEmpty()) {
        delete device;
        return nullptr;
    }
    return device;
}

// ---------------------------------------------------------------------------------------
// Conversions

double TabletDevice_DS1925::rawToCelsius8(int raw) { return raw * 0.5 - 41.0; }
// Inverse of rawToCelsius8: 25.0 gives (25 + 41) * 2 = 132, and 132 * 0.5 - 41 is 25.0 again. The
// raw limits 2 and 252 correspond to -40 and 85 degrees.
int TabletDevice_DS1925::celsiusToRaw8(double celsius) { return roundToInt((celsius + 41.0) * 2.0); }
// The factor is 1/512, so the high byte of a 16-bit count is on the 8-bit scale: 132 * 256 = 33792
// also converts to 25.0.
double TabletDevice_DS1925::rawToCelsius16(int raw) { return raw * 0.001953125 - 41.0; }
int TabletDevice_DS1925::celsiusToRaw16(double celsius) { return roundToInt((celsius + 41.0) * 512.0); }

QDateTime TabletDevice_DS1925::decodeDeviceTime(const uchar *four)
{
    const quint32 count = u32At(four);
    if (count == kNoTime)
        return QDateTime();
    // The limit itself still counts from 2000 and gives 2029-12-31, while one second more counts
    // from 1970 and gives 2000-01-01 00:00:01.
    if (count > kEpoch2000Limit)
        return epoch1970().addSecs(count);
    return epoch2000().addSecs(count);
}

void TabletDevice_DS1925::encodeDeviceTime(const QDateTime &t, uchar *four)
{
    // An invalid time keeps this zero and a time before 1970 is raised to it, so the four bytes
    // are written in every case.
    qint64 seconds = 0;
    if (t.isValid()) // the wall fields as they are, whatever its time spec: the chip has no zone
        seconds = std::max<qint64>(0, epoch1970().secsTo(loggerclock::loggerTime(t)));
    const quint32 low = static_cast<quint32>(seconds & 0xFFFFFFFF);
    for (int i = 0; i < 4; ++i)
        four[i] = static_cast<uchar>((low >> (8 * i)) & 0xFF);
}

int TabletDevice_DS1925::requiredImageSize(const QVector<uchar> &image)
{
    // Without the registers the sample counter is unknown, so the largest size is demanded. This
    // keeps a partly read image from passing as complete.
    if (image.size() < kRegisterEnd)
        return kMaxImageSize;
    const qint64 n = makeWord24(image.at(0x220), image.at(0x221), image.at(0x222));
    // Taken from the image bytes and not from missionControl, because the size is needed before
    // anything is decoded. 1000 samples of two bytes need 4096 + 2000 = 6096 bytes; a counter
    // beyond the log's capacity is cut to kMaxImageSize.
    const qint64 w = testBit(image.at(0x213), 2) ? 2 : 1;
    return static_cast<int>(std::min<qint64>(kMaxImageSize, kLogAddress + n * w));
}

int TabletDevice_DS1925::requiredImageSize() const
{
    return requiredImageSize(image);
}

// ---------------------------------------------------------------------------------------
// Identification

bool TabletDevice_DS1925::identify()
{
    // An object built from a stored image has no session and therefore no logger to ask.
    if (!session)
        return false;
    // The callback repeats the register read, and readMemory() sends the password that
    // readPasswordInUse points to at that moment, so a changed pointer takes effect on the next
    // call.
    return loggerpasswords::findReadPassword(!chipModel.isEmpty(), &readPasswordInUse,
                                             [this] { return identifyModel(); });
}

bool TabletDevice_DS1925::identifyModel()
{
    if (!selectRetry())
        return false;
    ByteVector block;
    // The size is checked as well because the configuration code is then indexed directly. Offset
    // 0x26 of this block is address 0x226, the byte the image constructor uses.
    if (!readMemoryRetry(kRegisterAddress, kRegisterSize, &block) || block.size() != kRegisterSize)
        return false;
    return setupModel(block.at(0x26));
}

// Applies a configuration code and tells whether it is known. An unknown code empties the model
// names, which marks the device as unidentified, but leaves the ranges as they were. It runs again
// on each identification, so everything below must bear repetition.
bool TabletDevice_DS1925::setupModel(uchar code)
{
    if (code == kConfigDS1925L) {
        chipFamily = QStringLiteral("DS1925");
        chipModel = QStringLiteral("DS1925L-F5");
        makerFamily = QStringLiteral("DU-5");
        makerModel = QStringLiteral("VI-5V");
        range8 = Range(-40.0, 85.0, 0.5, 2, 252, 0, false, rawToCelsius8, celsiusToRaw8);
        // The raw limits stay 2 and 252 although samples have 16 bits: they bound the alarm
        // thresholds, which are single register bytes on the 8-bit scale.
        range16 = Range(-40.0, 85.0, 0.0625, 2, 252, 8, false, rawToCelsius16, celsiusToRaw16);
    } else {
        chipModel.clear();
        makerModel.clear();
    }

    samplingModeNames = QStringList{tr("Минутная дискретизация измерений"),
                                    tr("Секундная дискретизация измерений")};
    // Built after the ranges, since the texts quote their resolutions.
    resolutionNames = QStringList{tr("Обычная точность [%1°C]").arg(range8.resolution, 0, 'g', -1),
                                  tr("Повышенная точность [%1°C]").arg(range16.resolution, 0, 'g', -1)};

    // Both alarm pairs go back to the full range, the read one by the mission's resolution and the
    // staged one by the chosen setting. Identifying again therefore discards staged thresholds;
    // the read ones return with the next register decode.
    const Range &read = missionControl.temperature16 ? range16 : range8;
    alarmsRead = Alarms{read.rawMin, read.rawMax};
    const Range &staged = highResolutionSetting ? range16 : range8;
    alarmsSetting = Alarms{staged.rawMin, staged.rawMax};

    if (charts.isEmpty())
        charts.append(ChartData());
    // From here on there is exactly one series, at index 0, which decodeLog() relies on. Samples
    // already in it are kept.
    charts.resize(1);
    ChartData &series = charts[0];
    series.name = tr("Температурные замеры");
    series.kind = ChannelTemperature;
    series.hasThresholds = true;

    return !chipModel.isEmpty() && !makerModel.isEmpty();
}

// ---------------------------------------------------------------------------------------
// Decoding

void TabletDevice_DS1925::decode()
{
    decodeRegisters();
    decodeLog();
}

void TabletDevice_DS1925::decodeRegisters()
{
    if (image.size() < kRegisterEnd)
        return;
    commentText = textFromDevice(image.mid(kCommentAddress, kPageSize));
    decodeRegisterBlock(image.mid(kRegisterAddress, kRegisterSize));
}

// The register block alone: what a re-read after a command brings in, also for an object
// whose image does not hold the registers yet.
void TabletDevice_DS1925::decodeRegisterBlock(const ByteVector &block)
{
    // A short block changes nothing, so the previously decoded state remains.
    if (block.size() < kRegisterSize)
        return;
    // Lets the code below use the logger's own addresses: 0x210 becomes index 16 of the block.
    const auto b = [&block](int address) { return block.at(address - kRegisterAddress); };

    clock = decodeDeviceTime(block.constData());
    missionStamp = decodeDeviceTime(block.constData() + (0x219 - kRegisterAddress));
    alarmEnable.fromByte(b(0x210));
    rtcControl.fromByte(b(0x212));
    missionControl.fromByte(b(0x213));
    alarmStatus.fromByte(b(0x214));
    generalStatus.fromByte(b(0x215));

    const int rate = makeWord(b(0x206), b(0x207));
    // intervalRead is in seconds whatever the unit of the register: a rate of 10 means 10 seconds
    // with seconds sampling and 600 otherwise. rtcControl must be decoded before this.
    intervalRead = rtcControl.secondsSampling ? rate : rate * 60;
    // The delay register counts minutes in both sampling modes, so 90 becomes 5400 seconds.
    startDelayRead = makeWord24(b(0x216), b(0x217), b(0x218)) * 60;
    alarmsRead = Alarms{b(0x208), b(0x209)};
    // The current temperature is converted on the 16-bit scale even when the mission logs 8-bit
    // samples.
    temperatureNow = range16.sampleValue(makeWord(b(0x20C), b(0x20D)));
    missionSamples = makeWord24(b(0x220), b(0x221), b(0x222));
    totalSamples = makeWord24(b(0x223), b(0x224), b(0x225));
    passwordEnabled = b(0x227) == 0xAA;

    // With a start on alarm, a valid stamp means the threshold has been crossed. With a delayed
    // start, the clock must be strictly past stamp plus delay: a stamp of 12:00:00 and a delay of
    // 5400 seconds still read as waiting at 13:30:00. A missing stamp or clock also reads as
    // waiting.
    if (!generalStatus.missionRunning)
        statusText = tr("Миссия остановлена");
    else if (missionControl.startOnAlarm)
        statusText = missionStamp.isValid() ? tr("Идёт выполнение миссии")
                                            : tr("Ожидание нарушения порога");
    else if (missionStamp.isValid() && clock.isValid()
             && missionStamp.addSecs(startDelayRead) < clock)
        statusText = tr("Идёт выполнение миссии");
    else
        statusText = tr("Ожидание задержки запуска");

    // capacity() depends on missionControl, so it is valid only after the decoding above: 125440
    // samples in 8 bits, 62720 in 16.
    const int cap = capacity();
    const int n = std::min(cap, missionSamples);
    // A log filled exactly to capacity is not yet an overflow.
    overflow = cap < missionSamples;
    firstSampleTime = QDateTime();
    lastSampleTime = QDateTime();
    if (n >= 1 && missionStamp.isValid()) {
        // A mission started by an alarm is timed from its stamp alone; otherwise the start delay
        // comes on top.
        firstSampleTime = missionControl.startOnAlarm ? missionStamp
                                                      : missionStamp.addSecs(startDelayRead);
        // n samples span n - 1 intervals: three samples 600 seconds apart end 1200 seconds after
        // the first. The product is 64-bit because a full log at a long interval exceeds an int.
        lastSampleTime = firstSampleTime.addSecs((qint64(n) - 1) * intervalRead);
    }
}

void TabletDevice_DS1925::decodeLog()
{
    for (ChartData &series : charts)
        series.values.clear();
    if (charts.isEmpty())
        return;

    // Uses the registers decoded last, so decodeRegisters() or decodeRegisterBlock() has to run
    // before this method.
    const Range &r = missionControl.temperature16 ? range16 : range8;
    ChartData &series = charts[0];
    // Thresholds and statistics always follow this decode, also for an empty log.
    series.lowThreshold = r.thresholdValue(alarmsRead.low);
    series.highThreshold = r.thresholdValue(alarmsRead.high);
    if (image.size() >= requiredImageSize() && !generalStatus.memoryCleared && missionSamples > 0) {
        const int n = overflow ? capacity() : missionSamples;
        decodeSamples(n, missionControl.temperature16, r, series.values);
    }
    // Comes last so that the statistics cover the samples just appended, or the emptied series.
    series.calcStatistics();
}

void TabletDevice_DS1925::decodeSamples(int count, bool sixteenBit, const Range &r,
                                        QVector<double> &values) const
{
    // An image that ends before the log gives zero here, not a negative count.
    const int available = std::max(0, image.size() - kLogAddress);
    // Halving drops a trailing odd byte: 5 bytes hold two 16-bit samples.
    const int m = std::min(count, sixteenBit ? available / 2 : available);
    if (m < 1)
        return;
    values.reserve(values.size() + m);
    const uchar *log = image.constData() + kLogAddress;
    for (int i = 0; i < m; ++i) {
        // Samples are stored high byte first, the reverse of the clock count. Bytes 0x84 0x20 give
        // 33824, which is 25.0625 degrees.
        const int raw = sixteenBit ? (log[2 * i] << 8) | log[2 * i + 1] : log[i];
        values.append(r.sampleValue(raw));
    }
}

// ---------------------------------------------------------------------------------------
// Interface answers

bool TabletDevice_DS1925::isDevice() const { return true; }
bool TabletDevice_DS1925::isReadComplete() const { return image.size() >= requiredImageSize(); }
QDateTime TabletDevice_DS1925::readTime() const { return readStamp; }
// A reference to the live image: later reads and clearData() change what the caller sees.
const QVector<uchar> &TabletDevice_DS1925::rawData() const { return image; }

QString TabletDevice_DS1925::familyName() const
{
    if (chipModel.isEmpty())
        return QString();
    return makerFamily + QStringLiteral(" (%1)").arg(chipFamily);
}

QString TabletDevice_DS1925::modelName() const
{
    if (chipModel.isEmpty())
        return QString();
    return makerModel + QStringLiteral(" (%1)").arg(chipModel);
}

QDateTime TabletDevice_DS1925::deviceTime() const { return clock; }
const QStringList &TabletDevice_DS1925::samplingModes() const { return samplingModeNames; }
TabletDevice::SamplingMode TabletDevice_DS1925::samplingMode() const
{
    // Answers the staged setting, not the mode of the mission read from the logger, which is in
    // rtcControl.
    return secondsSetting ? SamplingSeconds : SamplingMinutes;
}
QString TabletDevice_DS1925::missionStateText() const { return statusText; }
bool TabletDevice_DS1925::isMissionRunning() const { return generalStatus.missionRunning; }

QDateTime TabletDevice_DS1925::missionStart() const
{
    return missionStamp.isValid() ? missionStamp : QDateTime();
}

QDateTime TabletDevice_DS1925::missionEnd() const
{
    if (generalStatus.missionRunning)
        return QDateTime();
    const QDateTime start = missionStart();
    // Without samples the mission ends where it started; without a stamp the result is invalid.
    if (missionSamples == 0 || !start.isValid())
        return start;
    // Counts every sample taken, not just the stored ones, so after an overflow this lies later
    // than measurementEnd(). Three samples at 600 seconds with a delay of 3600 end 4800 seconds
    // after the start.
    qint64 seconds = (qint64(missionSamples) - 1) * intervalRead;
    if (!missionControl.startOnAlarm)
        seconds += startDelayRead;
    return start.addSecs(seconds);
}

bool TabletDevice_DS1925::hasTemperature() const { return true; }
bool TabletDevice_DS1925::temperatureInSettings() const { return true; }
const QStringList &TabletDevice_DS1925::temperatureResolutions() const { return resolutionNames; }
TabletDevice::Resolution TabletDevice_DS1925::temperatureResolution() const
{
    return highResolutionSetting ? Resolution16Bit : Resolution8Bit;
}

const TabletDevice::Range &TabletDevice_DS1925::temperatureRange() const
{
    // Follows the mission that was read, whereas temperatureRangeForSettings() follows the staged
    // resolution; the two can differ until a mission is started with the new settings. capacity()
    // and capacityForSettings() are split the same way.
    return missionControl.temperature16 ? range16 : range8;
}

const TabletDevice::Range &TabletDevice_DS1925::temperatureRangeForSettings() const
{
    return highResolutionSetting ? range16 : range8;
}

double TabletDevice_DS1925::currentTemperature() const { return temperatureNow; }
bool TabletDevice_DS1925::temperatureHighAlarmOccurred() const { return alarmStatus.temperatureHigh; }
bool TabletDevice_DS1925::temperatureLowAlarmOccurred() const { return alarmStatus.temperatureLow; }
// Both alarm getters return raw 8-bit counts, not degrees.
Alarms TabletDevice_DS1925::temperatureAlarms() const { return alarmsRead; }
Alarms TabletDevice_DS1925::temperatureAlarmsSetting() const { return alarmsSetting; }

bool TabletDevice_DS1925::hasLogInfo() const { return true; }
bool TabletDevice_DS1925::isOverflow() const { return overflow; }
int TabletDevice_DS1925::capacity() const { return missionControl.temperature16 ? kCapacity16 : kCapacity8; }
int TabletDevice_DS1925::capacityForSettings() const { return highResolutionSetting ? kCapacity16 : kCapacity8; }
int TabletDevice_DS1925::missionSampleCount() const { return missionSamples; }
int TabletDevice_DS1925::totalSampleCount() const { return totalSamples; }
int TabletDevice_DS1925::interval() const { return intervalRead; }
int TabletDevice_DS1925::startDelay() const { return startDelayRead; }
// The log keeps its first samples when it is full, which is why measurementStart() needs no
// correction after an overflow.
bool TabletDevice_DS1925::isRollover() const { return false; }
bool TabletDevice_DS1925::rolloverSetting() const { return false; }
QDateTime TabletDevice_DS1925::measurementStart() const { return firstSampleTime; }
QDateTime TabletDevice_DS1925::measurementEnd() const { return lastSampleTime; }

bool TabletDevice_DS1925::hasClockControl() const { return true; }
// Besides the decoded register, a successful mission memory clear in eraseCommand() also marks the
// oscillator as off.
bool TabletDevice_DS1925::isClockStopped() const { return !rtcControl.oscillatorOn; }

bool TabletDevice_DS1925::hasCharts() const { return true; }
QDateTime TabletDevice_DS1925::chartStart() const { return firstSampleTime; }
int TabletDevice_DS1925::chartInterval() const { return intervalRead; }
int TabletDevice_DS1925::chartCount() const { return charts.size(); }

const ChartData *TabletDevice_DS1925::chart(int index) const
{
    if (index < 0 || index >= charts.size())
        return nullptr;
    // The pointer refers into charts, which the device owns, so it must not be kept beyond the
    // device or a change of that list.
    return &charts.at(index);
}

bool TabletDevice_DS1925::hasComment() const { return true; }
int TabletDevice_DS1925::commentMaxLength() const { return kCommentMaxLength; }
QString TabletDevice_DS1925::comment() const { return commentText; }
bool TabletDevice_DS1925::hasPassword() const { return true; }
bool TabletDevice_DS1925::isPasswordEnabled() const { return passwordEnabled; }
bool TabletDevice_DS1925::hasBatteryVoltage() const { return true; }
bool TabletDevice_DS1925::isSnapshot() const { return false; }
