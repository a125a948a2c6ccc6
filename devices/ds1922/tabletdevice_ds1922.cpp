// DS1922/DS1923 identification, calibration, decoding of the memory image and the
// interface answers.

#include "devices/ds1922/tabletdevice_ds1922.h"

#include "devices/loggerclock.h"

#include <algorithm>
#include <cmath>

namespace {

// Raising the humidity by this offset lets both inverse functions use a single multiplication,
// with the 0.0307 slope folded into their factors.
constexpr double kHumidityOffset = 31.205211726384363; // 0.958 / 0.0307

// Ties a model code to its names, limits, converters and correction rules. setupModel copies a row
// into the object, so a new model needs a row here and converters that fit its scale.
struct ModelRow
{
    // Compared with the byte at 0x226 of the memory image.
    int code;
    const char *family;
    const char *chip;
    const char *maker;
    double min;
    double max;
    // Lowest threshold code, in 8-bit steps even for the 16-bit range. It has to agree with min:
    // code 2 on the L scale is 2 * 0.5 - 41 = -40, and 42 gives the -20 of the DS1923 row.
    int rawMin;
    TabletDevice::Range::ConvertFunc convert8;
    TabletDevice::Range::ConvertFunc convert16;
    TabletDevice::Range::InverseFunc inverse8;
    TabletDevice::Range::InverseFunc inverse16;
    // Turns the temperature part of applyCalibration on; when false, reference and floor have no
    // effect.
    bool corrected;
    // First reference temperature of the correction curve, in °C; the other two come from the
    // calibration page of the image.
    int reference;
    // Samples must lie above this to be corrected. -200 is below anything the converters yield, so
    // it lets all samples through, while 130 restricts the correction to the hot end.
    double floor;
    bool humidity;
};

// Codes must stay unique. The 0xC0 row shares its scale and limits with 0x80 and differs in the
// correction; the DS1923 row uses the L converters with a higher lower limit and adds humidity.
const ModelRow kModels[] = {
    {0x40, "DS1922", "DS1922L-F5", "VU-2L", -40.0, 85.0, 2, TabletDevice_DS1922::rawToCelsiusL8,
     TabletDevice_DS1922::rawToCelsiusL16, TabletDevice_DS1922::celsiusToRawL8,
     TabletDevice_DS1922::celsiusToRawL16, true, 60, -200.0, false},
    {0x60, "DS1922", "DS1922T-F5", "VU-2T", 0.0, 125.0, 2, TabletDevice_DS1922::rawToCelsiusT8,
     TabletDevice_DS1922::rawToCelsiusT16, TabletDevice_DS1922::celsiusToRawT8,
     TabletDevice_DS1922::celsiusToRawT16, true, 90, -200.0, false},
    {0x80, "DS1922", "DS1922E-F5", "VU-2E", 15.0, 140.0, 2, TabletDevice_DS1922::rawToCelsiusE8,
     TabletDevice_DS1922::rawToCelsiusE16, TabletDevice_DS1922::celsiusToRawE8,
     TabletDevice_DS1922::celsiusToRawE16, false, 0, -200.0, false},
    {0xC0, "DS1922", "DS1922F-F5", "VU-2F", 15.0, 140.0, 2, TabletDevice_DS1922::rawToCelsiusE8,
     TabletDevice_DS1922::rawToCelsiusE16, TabletDevice_DS1922::celsiusToRawE8,
     TabletDevice_DS1922::celsiusToRawE16, true, 130, 130.0, false},
    {0x20, "DS1923", "DS1923-F5", "VU-2V", -20.0, 85.0, 42, TabletDevice_DS1922::rawToCelsiusL8,
     TabletDevice_DS1922::rawToCelsiusL16, TabletDevice_DS1922::celsiusToRawL8,
     TabletDevice_DS1922::celsiusToRawL16, true, 60, -200.0, true},
};

// High byte first, so 0x52 0x80 gives 0x5280 = 21120. There is no bounds check here: callers make
// sure that address + 1 lies inside the image.
int word16(const QVector<uchar> &image, int address)
{
    return (image.at(address) << 8) | image.at(address + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Converters

double TabletDevice_DS1922::rawToCelsiusL8(int raw) { return raw * 0.5 - 41.0; }
// The 16-bit code is the 8-bit one with a fraction byte below it: 0x5280 / 512 - 41 = 0.25 °C,
// where its high byte alone (82) gives 0.0.
double TabletDevice_DS1922::rawToCelsiusL16(int raw) { return raw / 512.0 - 41.0; }
// Rounds to the nearest half-degree code: 20 °C becomes (20 + 41) * 2 = 122, which converts back
// to 20.
int TabletDevice_DS1922::celsiusToRawL8(double t) { return roundToInt((t + 41.0) * 2.0); }
int TabletDevice_DS1922::celsiusToRawL16(double t) { return roundToInt((t + 41.0) * 512.0); }
double TabletDevice_DS1922::rawToCelsiusT8(int raw) { return raw * 0.5 - 1.0; }
double TabletDevice_DS1922::rawToCelsiusT16(int raw) { return raw / 512.0 - 1.0; }
int TabletDevice_DS1922::celsiusToRawT8(double t) { return roundToInt((t + 1.0) * 2.0); }
int TabletDevice_DS1922::celsiusToRawT16(double t) { return roundToInt((t + 1.0) * 512.0); }
double TabletDevice_DS1922::rawToCelsiusE8(int raw) { return raw * 0.5 + 14.0; }
double TabletDevice_DS1922::rawToCelsiusE16(int raw) { return raw / 512.0 + 14.0; }
int TabletDevice_DS1922::celsiusToRawE8(double t) { return roundToInt((t - 14.0) * 2.0); }
int TabletDevice_DS1922::celsiusToRawE16(double t) { return roundToInt((t - 14.0) * 512.0); }

// Scales the code to a 5.02 span, then removes the 0.958 offset and divides by the 0.0307 slope.
// Code 128 gives about 50.6 %. Low codes come out negative (code 0 is about -31.2), so callers
// must not expect 0..100 here.
double TabletDevice_DS1922::rawToHumidity8(int raw)
{
    return (raw * 5.02 / 256.0 - 0.958) / 0.0307;
}

double TabletDevice_DS1922::rawToHumidity16(int raw)
{
    // Drops the low four bits, rounding downwards for negative input as well: -1 gives -1, where a
    // plain division by 16 would give 0.
    const int code12 = raw >= 0 ? raw / 16 : -((15 - raw) / 16);
    return (code12 * 5.02 / 4096.0 - 0.958) / 0.0307;
}

int TabletDevice_DS1922::humidityToRaw8(double h)
{
    // The factor is 0.0307 * 256 / 5.02, the forward formula turned round. 50 % gives 127.13,
    // rounded to 127.
    return roundToInt((h + kHumidityOffset) * 1.565577689243028);
}

int TabletDevice_DS1922::humidityToRaw16(double h)
{
    // 256 times the 8-bit factor, so the result is on the left-aligned 16-bit scale. 50 % gives
    // 32546; converting back drops its low four bits and yields about 49.99 %.
    return roundToInt((h + kHumidityOffset) * 400.78788844621516);
}

// Counts samples per channel, not bytes. The mode must be one of the three logging modes;
// decodeLog divides by this result, and loggedMode, which supplies its mode, returns no other
// value.
int TabletDevice_DS1922::capacity(int mode, bool temperature16, bool humidity16)
{
    const int tb = temperature16 ? 2 : 1;
    const int hb = humidity16 ? 2 : 1;
    switch (mode) {
    case LoggingBoth:
        // A pair takes tb + hb bytes, and the count is cut to a multiple of 256. For a log of 8192
        // bytes, 3-byte pairs would give 2730, cut to 2560. The humidity block's address depends
        // on this number.
        return kLogBytes / (tb + hb) / 256 * 256;
    case LoggingTemperatureOnly:
        return kLogBytes / tb;
    case LoggingHumidityOnly:
        return kLogBytes / hb;
    default: break;
    }
    qWarning("ProgError: TabletDevice_DS1922::capacity: mode %d", mode);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Construction

TabletDevice_DS1922::TabletDevice_DS1922(const QVector<short> &rom, TabletSession *session)
    : TabletDevice(rom, session)
    , temperatureRange8(TabletDevice::defaultRange)
    , temperatureRange16(TabletDevice::defaultRange)
    , humidityRange8(TabletDevice::defaultRange)
    , humidityRange16(TabletDevice::defaultRange)
{
    // A failure here is not reported: it leaves the model name empty, which create() checks before
    // it tries again through identify().
    identifyModel();
}

TabletDevice_DS1922::TabletDevice_DS1922(const QVector<short> &rom, const QVector<uchar> &data)
    : TabletDevice(rom, nullptr)
    , temperatureRange8(TabletDevice::defaultRange)
    , temperatureRange16(TabletDevice::defaultRange)
    , humidityRange8(TabletDevice::defaultRange)
    , humidityRange16(TabletDevice::defaultRange)
{
    // An image that is too short leaves the object without a model and without data;
    // createFromData recognises this by the empty model name.
    if (data.size() < kImageSize)
        return;
    // The model comes first, because decoding needs its ranges and its humidity flag.
    if (!setupModel(data.at(0x226)))
        return;
    image = data;
    image.resize(kImageSize);
    decodeRegisters();
    decodeLog();
}

TabletDevice_DS1922::~TabletDevice_DS1922() = default;

// The caller owns the result. It can be an object without a model name, when identify() failed as
// well; null means that the ROM is not eight values long or does not start with family code 0x41.
TabletDevice *TabletDevice_DS1922::create(const QVector<short> &rom, TabletSession *session)
{
    if (rom.size() != 8 || rom.at(0) != 0x41)
        return nullptr;
    auto *device = new TabletDevice_DS1922(rom, session);
    if (device->modelName().isEmpty())
        device->identify();
    return device;
}

// Unlike create(), returns null when the model is unknown, since a stored image offers no second
// attempt.
TabletDevice *TabletDevice_DS1922::createFromData(const QVector<short> &rom, QVector<uchar> &data)
{
    if (rom.size() != 8 || rom.at(0) != 0x41)
        return nullptr;
    auto *device = new TabletDevice_DS1922(rom, data);
    if (device->modelName().isEmpty()) {
        delete device;
        return nullptr;
    }
    // Emptied only after success, so a caller that gets null still has its data. The device keeps
    // its own image, which this does not touch.
    data.clear();
    return device;
}

// ---------------------------------------------------------------------------------------
// Identification

bool TabletDevice_DS1922::setupModel(int code)
{
    // Besides the ranges, this resets the alarm limits, the staged ones included, so running
    // identification again discards staged thresholds.
    const ModelRow *row = nullptr;
    for (const ModelRow &m : kModels) {
        if (m.code == code)
            row = &m;
    }
    if (row) {
        chipFamily = QLatin1String(row->family);
        chipModel = QLatin1String(row->chip);
        makerFamily = QStringLiteral("VU-2");
        makerModel = QLatin1String(row->maker);
        // Codes 2 and 252 match the limits on each scale: 252 * 0.5 - 41 = 85, 252 * 0.5 - 1 = 125
        // and 252 * 0.5 + 14 = 140.
        temperatureRange8 = Range(row->min, row->max, 0.5, row->rawMin, 252, 0, false,
                                  row->convert8, row->inverse8);
        // The code limits stay those of the 8-bit range, because a threshold register is one byte
        // at either sample resolution.
        temperatureRange16 = Range(row->min, row->max, 0.0625, row->rawMin, 252, 8, false,
                                   row->convert16, row->inverse16);
        calibrationReference = row->reference;
        temperatureCalibration = row->corrected;
        calibrationFloor = row->floor;
        hasHumiditySensor = row->humidity;
        if (row->humidity) {
            // Code 50 is about 0.7 % and code 205 about 99.7 %; code 206 would already exceed 100
            // %.
            humidityRange8 = Range(0.0, 100.0, 0.64, 50, 205, 0, true, rawToHumidity8,
                                   humidityToRaw8);
            humidityRange16 = Range(0.0, 100.0, 0.04, 50, 205, 8, true, rawToHumidity16,
                                    humidityToRaw16);
            loggingModeNames = QStringList{tr("Температура и влажность"), tr("Только температура"),
                                           tr("Только влажность")};
            loggingModeSetting = LoggingBoth;
            humidityCalibration = true;
        }
    } else {
        // Empty names are the mark of an unidentified device. The ranges keep their previous
        // values, and the lists and charts below are still built.
        chipModel.clear();
        makerModel.clear();
    }

    samplingModeNames = QStringList{tr("Минутная дискретизация измерений"),
                                    tr("Секундная дискретизация измерений")};
    // Has to follow the range setup, as the texts quote the resolutions.
    temperatureResolutionNames =
        QStringList{tr("Обычная точность [%1°C]").arg(temperatureRange8.resolution),
                    tr("Повышенная точность [%1°C]").arg(temperatureRange16.resolution)};
    humidityResolutionNames =
        QStringList{tr("Обычная точность [%1 %]").arg(humidityRange8.resolution),
                    tr("Повышенная точность [%1 %]").arg(humidityRange16.resolution)};

    // Until registers are decoded, the thresholds read stand at the ends of the range, as do the
    // staged ones.
    const Range &tRead = temperatureRange();
    const Range &tSet = temperatureRangeForSettings();
    temperatureAlarmsRead = Alarms{tRead.rawMin, tRead.rawMax};
    temperatureAlarmsToSet = Alarms{tSet.rawMin, tSet.rawMax};
    const Range &hRead = humidityRange();
    const Range &hSet = humidityRangeForSettings();
    humidityAlarmsRead = Alarms{hRead.rawMin, hRead.rawMax};
    humidityAlarmsToSet = Alarms{hSet.rawMin, hSet.rawMax};

    // The positions are fixed: 0 is temperature and 1 humidity, also for a model without a
    // humidity sensor. decodeLog, applyCalibration and chart() index by them.
    charts.resize(2);
    charts[0].name = tr("Температурные замеры");
    charts[0].kind = ChannelTemperature;
    charts[0].hasThresholds = true;
    charts[1].name = tr("Замеры влажности");
    charts[1].kind = ChannelHumidity;
    charts[1].hasThresholds = true;
    return !chipModel.isEmpty() && !makerModel.isEmpty();
}

bool TabletDevice_DS1922::identifyModel()
{
    if (!selectRetry())
        return false;
    ByteVector registers;
    // A short answer counts as a failure too, so the index 0x26 below stays inside the page.
    if (!readMemoryRetry(kRegisterPage, kRegisterBytes, &registers)
        || registers.size() != kRegisterBytes)
        return false;
    return setupModel(registers.at(0x26));
}

bool TabletDevice_DS1922::identify()
{
    if (!session)
        return false;
    // The identification attempt is handed over as a callback, together with whether a model is
    // already known. The password in use ends up in readPasswordInUse, on which isReadProtected()
    // relies.
    return loggerpasswords::findReadPassword(!chipModel.isEmpty(), &readPasswordInUse,
                                             [this] { return identifyModel(); });
}

// ---------------------------------------------------------------------------------------
// Decoding

void TabletDevice_DS1922::decode()
{
    // The order matters: the log is cut up by the counters, flags and resolutions that the
    // register pass stores.
    decodeRegisters();
    decodeLog();
}

int TabletDevice_DS1922::decodeHour(uchar h)
{
    return loggerclock::hour(h);
}

QDateTime TabletDevice_DS1922::decodeClock(const uchar *b)
{
    // Reads six consecutive bytes, which the caller must have available. The clock at 0x200 and
    // the mission stamp at 0x219 share this layout.
    return loggerclock::dateTime(b[0], b[1], b[2], b[3], b[4], b[5]);
}

int TabletDevice_DS1922::loggedMode() const
{
    // Humidity is tested first, so a mission with neither channel enabled counts as temperature
    // only.
    if (!missionControl.logHumidity)
        return LoggingTemperatureOnly;
    return missionControl.logTemperature ? LoggingBoth : LoggingHumidityOnly;
}

// A start-upon-alarm mission logs its alarm sample as entry 0 without counting it; once
// logging began the log holds one entry more than the mission counter says.
qint64 TabletDevice_DS1922::entriesOf(int counter, bool startOnAlarm, bool stampValid,
                                      bool waiting)
{
    // A counter of 10 means 11 entries once such a mission has a valid stamp and is no longer
    // waiting; before that it stays 10.
    return qint64(counter) + ((startOnAlarm && stampValid && !waiting) ? 1 : 0);
}

qint64 TabletDevice_DS1922::loggedEntries() const
{
    return entriesOf(missionSamples, missionControl.startOnAlarm, missionStamp.isValid(),
                     generalStatus.waitingForAlarm);
}

// Works from the raw register bytes instead of the decoded members, so it can be asked before
// decodeRegisters() has run. The humidity flag from setupModel() must be in place, though.
TabletDevice_DS1922::LogLayout TabletDevice_DS1922::logLayout() const
{
    LogLayout log;
    // Without the whole register page the layout keeps its default values.
    if (image.size() < kRegisterPage + kRegisterBytes)
        return log;
    MissionControlReg control;
    control.fromByte(image.at(0x213));
    GeneralStatusReg status;
    status.fromByte(image.at(0x215));
    const int counter = makeWord24(image.at(0x220), image.at(0x221), image.at(0x222));
    const qint64 n = entriesOf(counter, control.startOnAlarm,
                               decodeClock(image.constData() + 0x219).isValid(),
                               status.waitingForAlarm);
    const bool humidity = control.logHumidity && hasHumiditySensor;
    log.temperatureBytes = control.temperature16 ? 2 : 1;
    log.humidityBytes = control.humidity16 ? 2 : 1;
    int cap = 0;
    if (control.logTemperature && humidity) {
        log.both = true;
        cap = capacity(LoggingBoth, control.temperature16, control.humidity16);
        // Temperature and humidity lie in two separate blocks, not interleaved: 2560 two-byte
        // temperature samples put humidity 5120 bytes behind the log start.
        log.humidityStart = kLogAddress + cap * log.temperatureBytes;
    } else {
        // A lone humidity series starts at the beginning of the log, so its sample size goes into
        // the field for the first block.
        if (!control.logTemperature)
            log.temperatureBytes = humidity ? log.humidityBytes : 1;
        cap = kLogBytes / log.temperatureBytes;
    }
    log.entries = std::min<qint64>(n, cap);
    return log;
}

// Fills the members that the interface answers return. An image without the full register page
// leaves them all as they were.
void TabletDevice_DS1922::decodeRegisters()
{
    if (image.size() < kRegisterPage + kRegisterBytes)
        return;
    const auto b = [this](int address) { return image.at(address); };

    clock = decodeClock(image.constData() + 0x200);
    missionStamp = decodeClock(image.constData() + 0x219);
    temperatureAlarmEnable.fromByte(b(0x210));
    humidityAlarmEnable.fromByte(b(0x211));
    rtcControl.fromByte(b(0x212));
    missionControl.fromByte(b(0x213));
    alarmStatus.fromByte(b(0x214));
    generalStatus.fromByte(b(0x215));
    // Done before anything asks for the mode or the capacity: a stray humidity bit on a model
    // without the sensor would otherwise split the log in two.
    if (!hasHumiditySensor)
        missionControl.logHumidity = false;
    if (!missionControl.startOnAlarm)
        generalStatus.waitingForAlarm = false;

    // The register counts seconds or minutes depending on the clock control flag: 10 means 10 s or
    // 600 s. The member holds seconds in both cases.
    intervalRead = makeWord(b(0x206), b(0x207)) * (rtcControl.secondsSampling ? 1 : 60);
    // Stored in minutes, kept in seconds. The largest 24-bit value gives 1006632900, which still
    // fits an int.
    startDelayRead = makeWord24(b(0x216), b(0x217), b(0x218)) * 60;
    temperatureAlarmsRead = Alarms{b(0x208), b(0x209)};
    // The latest reading is a 16-bit word whatever resolution the mission logs at, hence the fixed
    // range.
    temperatureNow = temperatureRange16.sampleValue(makeWord(b(0x20C), b(0x20D)));
    humidityAlarmsRead = Alarms{b(0x20A), b(0x20B)};
    humidityNow = humidityRange16.sampleValue(makeWord(b(0x20E), b(0x20F)));
    missionSamples = makeWord24(b(0x220), b(0x221), b(0x222));
    totalSamples = makeWord24(b(0x223), b(0x224), b(0x225));
    commentText = textFromDevice(image.mid(kCommentAddress, kPageSize));
    passwordEnabled = b(kPasswordControlAddress) == 0xAA;

    // The order of the tests decides: a valid stamp means that logging has begun, and a remaining
    // delay takes precedence over waiting for a threshold.
    if (!generalStatus.missionRunning)
        stateText = tr("Миссия остановлена");
    else if (missionStamp.isValid())
        stateText = tr("Идёт выполнение миссии");
    else if (startDelayRead > 0)
        stateText = tr("Ожидание задержки запуска");
    else
        stateText = tr("Ожидание нарушения порога");

    const qint64 cap = capacity();
    const qint64 n = loggedEntries();
    const qint64 step = intervalRead;
    // A log that is exactly full has lost nothing and does not count as overflowed.
    overflow = cap < n;
    // Cleared first, so that decoding an image without a valid stamp or without entries leaves no
    // times from an earlier pass.
    firstSampleTime = QDateTime();
    lastSampleTime = QDateTime();
    if (!missionStamp.isValid())
        return;
    if (missionControl.rollover && n > cap) {
        // The newest entry is n - 1 steps after the stamp, the oldest one cap - 1 steps before
        // that. With cap 4096, n 5000 and 60 s steps, the log spans entries 904 to 4999, or 54240
        // s to 299940 s after the stamp.
        lastSampleTime = missionStamp.addSecs((n - 1) * step);
        firstSampleTime = lastSampleTime.addSecs(-(cap - 1) * step);
    } else {
        // Without rollover, entries beyond the capacity are not in the log and must not move the
        // end time.
        const qint64 m = missionControl.rollover ? n : std::min(n, cap);
        if (m >= 1) {
            firstSampleTime = missionStamp;
            lastSampleTime = missionStamp.addSecs((m - 1) * step);
        }
    }
}

// Appends to values, so two calls can join the halves of a wrapped log. offset is in bytes; first
// and count are in samples.
void TabletDevice_DS1922::decodeSamples(int offset, int first, int count, bool sixteen,
                                        const Range &range, QVector<double> &values)
{
    const int size = sixteen ? 2 : 1;
    const int start = kLogAddress + offset + first * size;
    // Limits the count to whole samples inside the image; a start beyond its end gives zero, and
    // nothing is appended.
    const int room = std::max(0, (image.size() - start) / size);
    count = std::min(count, room);
    values.reserve(values.size() + std::max(count, 0));
    for (int i = 0; i < count; ++i) {
        const int a = start + i * size;
        const int raw = sixteen ? word16(image, a) : image.at(a);
        // A range without a converter yields zeros, which keeps the number of samples in step with
        // the time axis.
        values.append(range.func_convert ? range.func_convert(raw) : 0.0);
    }
}

void TabletDevice_DS1922::decodeLog()
{
    // The charts exist only after setupModel() has run, which a device that could not be read has
    // not reached.
    if (charts.size() < 2)
        return;
    ChartData &temperature = charts[0];
    ChartData &humidity = charts[1];
    temperature.values.clear();
    humidity.values.clear();
    if (image.size() < kImageSize) {
        // An image read only in part has no log: nothing of an earlier decode stays.
        temperature.calcStatistics();
        humidity.calcStatistics();
        return;
    }

    const Range &tRange = temperatureRange();
    const Range &hRange = humidityRange();
    // Set even when the log is empty, so the charts still show the mission's limits.
    temperature.lowThreshold = tRange.thresholdValue(temperatureAlarmsRead.low);
    temperature.highThreshold = tRange.thresholdValue(temperatureAlarmsRead.high);
    humidity.lowThreshold = hRange.thresholdValue(humidityAlarmsRead.low);
    humidity.highThreshold = hRange.thresholdValue(humidityAlarmsRead.high);

    const qint64 n = loggedEntries();
    // With the cleared flag set, the bytes of the log area are not taken as samples.
    if (!generalStatus.memoryCleared && n > 0) {
        const int cap = capacity();
        const bool t16 = missionControl.temperature16;
        const bool h16 = missionControl.humidity16;
        const int tb = t16 ? 2 : 1;
        const int mode = loggedMode();

        // Sample order: oldest first; a rolled-over log starts behind the newest entry.
        int first = 0;
        int count = static_cast<int>(std::min<qint64>(n, cap));
        int wrapped = 0;
        if (n > cap && missionControl.rollover) {
            // n % cap is the slot that would be overwritten next, so it holds the oldest sample.
            // With cap 4096 and n 5000, slots 904 to 4095 come first (3192 samples), then slots 0
            // to 903. When n is a multiple of cap, the second part is empty.
            first = static_cast<int>(n % cap);
            count = cap - first;
            wrapped = first;
        }
        const auto segment = [&](int offset, bool sixteen, const Range &range,
                                 QVector<double> &values) {
            decodeSamples(offset, first, count, sixteen, range, values);
            decodeSamples(offset, 0, wrapped, sixteen, range, values);
        };
        // The offset is where the channel's block begins: zero for a single series, behind cap
        // temperature samples for humidity logged beside it. logLayout() places the block by the
        // same rule.
        if (mode == LoggingTemperatureOnly || mode == LoggingBoth)
            segment(0, t16, tRange, temperature.values);
        if (mode == LoggingHumidityOnly)
            segment(0, h16, hRange, humidity.values);
        else if (mode == LoggingBoth)
            segment(cap * tb, h16, hRange, humidity.values);
        // Correct first, then clamp: clamping earlier would feed altered values to the curves. The
        // statistics come last, so they describe the final values.
        applyCalibration();
        clampCharts();
    }
    temperature.calcStatistics();
    humidity.calcStatistics();
}

// Subtracts an error curve a*v*v + b*v + c from the samples, laid through three reference points.
// It works in °C and %, so 8-bit samples are corrected as well, although the calibration words are
// 16-bit.
void TabletDevice_DS1922::applyCalibration()
{
    if (image.size() < kCalibrationAddress + kPageSize)
        return;
    QVector<double> &temperature = charts[0].values;
    QVector<double> &humidity = charts[1].values;
    const auto tconv = [this](int address) {
        return temperatureRange16.func_convert(word16(image, address));
    };
    const auto hconv = [this](int address) {
        return humidityRange16.func_convert(word16(image, address));
    };

    if (temperatureCalibration && temperatureRange16.func_convert) {
        const double tr1 = calibrationReference;
        const double tr2 = tconv(0x240);
        const double tc2 = tconv(0x242);
        const double tr3 = tconv(0x244);
        const double tc3 = tconv(0x246);
        // Error at a point is the logger's reading minus the reference.
        const double err2 = tc2 - tr2;
        const double err3 = tc3 - tr3;
        // The first point has no reading of its own in the image; its error is taken to equal that
        // of the second.
        const double err1 = err2;
        const double e = tr2 * tr2 - tr1 * tr1;
        const double d = (tr3 - tr1) * e + (tr3 * tr3 - tr1 * tr1) * (tr1 - tr2);
        // d is zero when two reference temperatures coincide, and e also when tr2 = -tr1. No curve
        // can be computed then, and the samples stay uncorrected.
        if (!isZero(d) && !isZero(e)) {
            // For references 60, 0 and 30 with errors 1, 1 and 0.1: e = -3600, d = -54000, b =
            // -0.06, a = 0.001 and c = 1. At 30 the curve gives 0.9 - 1.8 + 1 = 0.1, as required.
            const double b = (err3 - err2) * e / d;
            const double a = b * (tr1 - tr2) / e;
            const double c = err1 - a * tr1 * tr1 - b * tr1;
            for (double &v : temperature) {
                if (v > calibrationFloor)
                    v -= a * v * v + b * v + c;
            }
        }
    }

    // All three humidity points have their own reading, so err1 is independent here and the
    // formulas for a and b carry additional terms.
    if (humidityCalibration && humidityRange16.func_convert) {
        const double hr1 = hconv(0x248);
        const double hc1 = hconv(0x24A);
        const double hr2 = hconv(0x24C);
        const double hc2 = hconv(0x24E);
        const double hr3 = hconv(0x250);
        const double hc3 = hconv(0x252);
        const double err1 = hc1 - hr1;
        const double err2 = hc2 - hr2;
        const double err3 = hc3 - hr3;
        const double e = hr2 * hr2 - hr1 * hr1;
        const double d = (hr3 - hr1) * e + (hr3 * hr3 - hr1 * hr1) * (hr1 - hr2);
        if (!isZero(d) && !isZero(e)) {
            const double b = ((err3 - err1) * e - (err2 - err1) * (hr3 * hr3 - hr1 * hr1)) / d;
            const double a = ((hr1 - hr2) * b + (err2 - err1)) / e;
            const double c = err1 - a * hr1 * hr1 - b * hr1;
            for (double &v : humidity)
                v -= a * v * v + b * v + c;
        }
        // Runs even if the curve above was skipped. A mission logging humidity alone has no
        // temperatures, so n is 0 and no temperature compensation takes place.
        const int n = std::min(temperature.size(), humidity.size());
        for (int i = 0; i < n; ++i) {
            // This is the corrected temperature, which is why the temperature block must come
            // before the humidity block.
            const double t = temperature.at(i);
            const double dt = t - 25.0;
            const double k = t > 15.0 ? 1e-05 : -5e-05;
            const double rh = humidity.at(i);
            // At 25 °C dt is 0 and the value stays as it is. At 35 °C a reading of 50 % becomes
            // 1.5657 / 0.0306, about 51.2 %.
            humidity[i] = (0.0307 * rh + 0.0035 * dt - 4.3e-05 * dt * dt)
                          / (k * dt + 0.0307 - 2e-06 * dt * dt);
        }
    }
}

void TabletDevice_DS1922::clampCharts()
{
    // Ranges without the clamp flag pass through unchanged. Correction and compensation can push a
    // value past the limits, so this has to follow them.
    const auto clampValues = [](const Range &range, QVector<double> &values) {
        if (!range.clamp)
            return;
        for (double &v : values)
            v = std::min(std::max(v, range.min), range.max);
    };
    clampValues(temperatureRange(), charts[0].values);
    clampValues(humidityRange(), charts[1].values);
}

// ---------------------------------------------------------------------------------------
// Interface answers

bool TabletDevice_DS1922::isDevice() const { return true; }
QDateTime TabletDevice_DS1922::readTime() const { return readStamp; }
const QVector<uchar> &TabletDevice_DS1922::rawData() const { return image; }
bool TabletDevice_DS1922::isReadComplete() const { return image.size() > kImageSize - 1; }

QString TabletDevice_DS1922::familyName() const
{
    // Tests the model too: an unknown code clears the model names but not the family.
    if (chipFamily.isEmpty() || chipModel.isEmpty())
        return QString();
    return makerFamily + QStringLiteral(" (%1)").arg(chipFamily);
}

QString TabletDevice_DS1922::modelName() const
{
    // The empty result doubles as the "not identified" signal for create() and createFromData().
    if (chipModel.isEmpty())
        return QString();
    return makerModel + QStringLiteral(" (%1)").arg(chipModel);
}

QDateTime TabletDevice_DS1922::deviceTime() const { return clock; }
const QStringList &TabletDevice_DS1922::samplingModes() const { return samplingModeNames; }
QString TabletDevice_DS1922::missionStateText() const { return stateText; }
bool TabletDevice_DS1922::isMissionRunning() const { return generalStatus.missionRunning; }

QDateTime TabletDevice_DS1922::missionStart() const
{
    if (missionStamp.isValid())
        return missionStamp;
    // With no stamp yet, a start can be predicted only while the delay runs: clock plus remaining
    // delay. A mission waiting for a threshold has no predictable start, so the time stays
    // invalid.
    if (generalStatus.missionRunning && startDelayRead > 0 && !generalStatus.waitingForAlarm
        && clock.isValid())
        return loggerclock::wholeMinute(clock.addSecs(startDelayRead));
    return QDateTime();
}

// Counts all entries, including those that no longer fitted in the log. A stopped mission without
// rollover, with 5000 entries and room for 4096, ends 4999 steps after its start, while
// measurementEnd() lies at 4095 steps.
QDateTime TabletDevice_DS1922::missionEnd() const
{
    if (generalStatus.missionRunning)
        return QDateTime();
    const QDateTime start = missionStart();
    const qint64 n = loggedEntries();
    if (n <= 0 || !start.isValid())
        return start;
    return start.addSecs((n - 1) * qint64(intervalRead));
}

bool TabletDevice_DS1922::hasTemperature() const { return missionControl.logTemperature; }
bool TabletDevice_DS1922::temperatureInSettings() const
{
    return loggingModeSetting == LoggingBoth || loggingModeSetting == LoggingTemperatureOnly;
}
const QStringList &TabletDevice_DS1922::temperatureResolutions() const
{
    return temperatureResolutionNames;
}
TabletDevice::Resolution TabletDevice_DS1922::temperatureResolution() const
{
    return temperature16Setting ? Resolution16Bit : Resolution8Bit;
}
// The range of the mission that was read; codes staged for the next mission belong to
// temperatureRangeForSettings(), whose resolution can differ.
const TabletDevice::Range &TabletDevice_DS1922::temperatureRange() const
{
    return missionControl.temperature16 ? temperatureRange16 : temperatureRange8;
}
const TabletDevice::Range &TabletDevice_DS1922::temperatureRangeForSettings() const
{
    return temperature16Setting ? temperatureRange16 : temperatureRange8;
}
double TabletDevice_DS1922::currentTemperature() const { return temperatureNow; }
bool TabletDevice_DS1922::temperatureHighAlarmOccurred() const { return alarmStatus.temperatureHigh; }
bool TabletDevice_DS1922::temperatureLowAlarmOccurred() const { return alarmStatus.temperatureLow; }
Alarms TabletDevice_DS1922::temperatureAlarms() const { return temperatureAlarmsRead; }
Alarms TabletDevice_DS1922::temperatureAlarmsSetting() const { return temperatureAlarmsToSet; }

bool TabletDevice_DS1922::hasHumidity() const { return missionControl.logHumidity; }
bool TabletDevice_DS1922::humidityInSettings() const
{
    return loggingModeSetting == LoggingBoth || loggingModeSetting == LoggingHumidityOnly;
}
const QStringList &TabletDevice_DS1922::humidityResolutions() const
{
    return humidityResolutionNames;
}
TabletDevice::Resolution TabletDevice_DS1922::humidityResolution() const
{
    return humidity16Setting ? Resolution16Bit : Resolution8Bit;
}
const TabletDevice::Range &TabletDevice_DS1922::humidityRange() const
{
    return missionControl.humidity16 ? humidityRange16 : humidityRange8;
}
const TabletDevice::Range &TabletDevice_DS1922::humidityRangeForSettings() const
{
    return humidity16Setting ? humidityRange16 : humidityRange8;
}
double TabletDevice_DS1922::currentHumidity() const { return humidityNow; }
bool TabletDevice_DS1922::humidityHighAlarmOccurred() const { return alarmStatus.humidityHigh; }
bool TabletDevice_DS1922::humidityLowAlarmOccurred() const { return alarmStatus.humidityLow; }
Alarms TabletDevice_DS1922::humidityAlarms() const { return humidityAlarmsRead; }
Alarms TabletDevice_DS1922::humidityAlarmsSetting() const { return humidityAlarmsToSet; }

bool TabletDevice_DS1922::hasLogInfo() const { return true; }
const QStringList &TabletDevice_DS1922::loggingModes() const { return loggingModeNames; }
TabletDevice::LoggingMode TabletDevice_DS1922::loggingMode() const
{
    return loggingModeSetting;
}
bool TabletDevice_DS1922::isOverflow() const { return overflow; }

// Follows the mission read from the logger, not the staged logging mode or resolutions.
int TabletDevice_DS1922::capacity() const
{
    return capacity(loggedMode(), missionControl.temperature16, missionControl.humidity16);
}

// The bare register counter; logSampleCount() also includes the uncounted alarm sample and stops
// at the capacity.
int TabletDevice_DS1922::missionSampleCount() const { return missionSamples; }
int TabletDevice_DS1922::logSampleCount() const
{
    return int(std::min<qint64>(loggedEntries(), capacity()));
}
int TabletDevice_DS1922::totalSampleCount() const { return totalSamples; }
int TabletDevice_DS1922::interval() const { return intervalRead; }
int TabletDevice_DS1922::startDelay() const { return startDelayRead; }
bool TabletDevice_DS1922::isRollover() const { return missionControl.rollover; }
QDateTime TabletDevice_DS1922::measurementStart() const { return firstSampleTime; }
QDateTime TabletDevice_DS1922::measurementEnd() const { return lastSampleTime; }

bool TabletDevice_DS1922::hasClockControl() const { return true; }
bool TabletDevice_DS1922::isClockStopped() const { return !rtcControl.oscillatorOn; }

bool TabletDevice_DS1922::hasCharts() const { return true; }
QDateTime TabletDevice_DS1922::chartStart() const { return firstSampleTime; }
int TabletDevice_DS1922::chartInterval() const { return intervalRead; }

// Agrees with loggedMode(): a mission with humidity off has one chart, even if its temperature
// flag is off too.
int TabletDevice_DS1922::chartCount() const
{
    if (!missionControl.logHumidity)
        return 1;
    return missionControl.logTemperature ? 2 : 1;
}

// Index counts the logged channels, not the positions in charts, so a humidity-only mission
// returns its series at index 0. The pointer refers to data owned by the device, and a later
// decode refills it.
const ChartData *TabletDevice_DS1922::chart(int index) const
{
    if (charts.size() < 2 || index < 0)
        return nullptr;
    switch (loggedMode()) {
    case 1: return index == 0 ? &charts.at(0) : nullptr;
    case 2: return index == 0 ? &charts.at(1) : nullptr;
    default: break;
    }
    return index < 2 ? &charts.at(index) : nullptr;
}

bool TabletDevice_DS1922::hasComment() const { return true; }
int TabletDevice_DS1922::commentMaxLength() const { return kCommentMaxLength; }
QString TabletDevice_DS1922::comment() const { return commentText; }
bool TabletDevice_DS1922::hasPassword() const { return true; }
bool TabletDevice_DS1922::isPasswordEnabled() const { return passwordEnabled; }

// Judged by the password that reading needed, whereas isPasswordEnabled() reports the control byte
// found in the image.
bool TabletDevice_DS1922::isReadProtected() const
{
    return loggerpasswords::isSessionPassword(readPasswordInUse);
}
