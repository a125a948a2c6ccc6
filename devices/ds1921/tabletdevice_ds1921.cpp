// DS1921 identification, decoding of the memory image and the interface answers.

#include "devices/ds1921/tabletdevice_ds1921.h"

#include "devices/loggerclock.h"
#include "foundation/core/wallclock.h"

#include <algorithm>

namespace {

// Twelve-bit keys that setupModel() builds from ROM entries 6 and 5: entry 6 = 0x3B with entry 5 =
// 0x2n gives 0x3B2.
constexpr int kKeyZ = 0x3B2;
constexpr int kKeyH = 0x4F2;

} // namespace

// ---------------------------------------------------------------------------------------
// Construction

TabletDevice_DS1921::TabletDevice_DS1921(const QVector<short> &rom, TabletSession *session)
    : TabletDevice(rom, session)
    , range(TabletDevice::defaultRange)
{
    control.fromByte(0x00);
    status.fromByte(0x00);
    // Goes to the bus: when the logger does not answer, the object still exists, but with an empty
    // model name, and identify() can try again later.
    identifyModel();
}

TabletDevice_DS1921::TabletDevice_DS1921(const QVector<short> &rom, const QVector<uchar> &data)
    : TabletDevice(rom, nullptr)
    , range(TabletDevice::defaultRange)
{
    control.fromByte(0x00);
    status.fromByte(0x00);
    // A shorter image leaves the model names empty, which createFromData() takes as the sign of
    // failure. A longer one is cut to kImageSize. No bus is involved, as there is no session.
    if (data.size() >= kImageSize) {
        setupModel();
        image = data;
        image.resize(kImageSize);
        // The registers come first: decodeLog() needs the sample count, rate, thresholds and flags
        // they hold.
        decodeRegisters();
        decodeLog();
    }
}

TabletDevice_DS1921::~TabletDevice_DS1921() = default;

TabletDevice *TabletDevice_DS1921::create(const QVector<short> &rom, TabletSession *session)
{
    if (rom.size() != 8 || rom.at(0) != 0x21)
        return nullptr;
    // The caller owns the object, and gets it even when the logger did not answer during
    // construction.
    return new TabletDevice_DS1921(rom, session);
}

TabletDevice *TabletDevice_DS1921::createFromData(const QVector<short> &rom, QVector<uchar> &data)
{
    if (rom.size() != 8 || rom.at(0) != 0x21)
        return nullptr;
    TabletDevice_DS1921 *device = new TabletDevice_DS1921(rom, data);
    if (device->modelName().isEmpty()) {
        delete device;
        return nullptr;
    }
    // The caller's data are emptied only on success; after a null answer they are unchanged.
    data.clear();
    return device;
}

// ---------------------------------------------------------------------------------------
// Variants

double TabletDevice_DS1921::rawToCelsiusZ(int raw) { return raw * 0.125 - 5.5; }
// Inverse of the line above: 26.0 degrees gives 31.5 * 8 = 252, the upper raw limit of this
// variant. The result is not clamped here.
int TabletDevice_DS1921::celsiusToRawZ(double celsius) { return roundToInt((celsius + 5.5) * 8.0); }
double TabletDevice_DS1921::rawToCelsiusH(int raw) { return raw * 0.125 + 14.5; }
int TabletDevice_DS1921::celsiusToRawH(double celsius) { return roundToInt((celsius - 14.5) * 8.0); }
double TabletDevice_DS1921::rawToCelsiusG(int raw) { return raw * 0.5 - 40.0; }
int TabletDevice_DS1921::celsiusToRawG(double celsius) { return roundToInt((celsius + 40.0) * 2.0); }

// Sets everything that depends on the variant: names, conversion, default thresholds, the single
// temperature series and the histogram ranges. It works from the ROM code alone and can run again,
// since identify() repeats it after a failed attempt.
void TabletDevice_DS1921::setupModel()
{
    chipFamily = QStringLiteral("DS1921");
    makerFamily = QStringLiteral("DI-1");

    const int r5 = rom.size() > 5 ? (rom.at(5) & 0xFF) : 0;
    const int r6 = rom.size() > 6 ? (rom.at(6) & 0xFF) : 0;
    // The key is all of entry 6 followed by the upper four bits of entry 5; the lower four bits
    // play no part. A key that matches neither constant selects the G variant.
    const int key = (r6 << 4) | (r5 >> 4);
    double firstBin = -40.0;
    if (key == kKeyZ) {
        chipModel = QStringLiteral("DS1921Z-F5");
        makerModel = QStringLiteral("DI-1Z");
        range = Range(-5.0, 26.0, 0.125, 4, 252, 0, false, rawToCelsiusZ, celsiusToRawZ);
        // The bins start at the temperature of raw code 0, not at the lower limit of the range,
        // which is raw code 4 here (-5.0).
        firstBin = -5.5;
    } else if (key == kKeyH) {
        chipModel = QStringLiteral("DS1921H-F5");
        makerModel = QStringLiteral("DI-1H");
        range = Range(15.0, 46.0, 0.125, 4, 252, 0, false, rawToCelsiusH, celsiusToRawH);
        firstBin = 14.5;
    } else {
        chipModel = QStringLiteral("DS1921G-F5");
        makerModel = QStringLiteral("DI-1G");
        range = Range(-40.0, 85.0, 0.5, 0, 250, 0, false, rawToCelsiusG, celsiusToRawG);
        firstBin = -40.0;
    }

    // Until registers are decoded, the thresholds are raw codes at the ends of the range.
    thresholds.low = range.rawMin;
    thresholds.high = range.rawMax;
    thresholdsToSet = thresholds;

    ChartData series;
    series.name = tr("Температурные замеры");
    series.kind = ChannelTemperature;
    series.hasThresholds = true;
    charts = QVector<ChartData>{series};

    binRanges.clear();
    const double step = range.resolution;
    for (int i = 0; i < kHistogramBins; ++i) {
        // A bin covers four raw codes, and its upper bound is the temperature of the fourth, not
        // the start of the next bin. For the G variant bin 0 is -40.0 to -38.5 and bin 1 starts at
        // -38.0.
        const double from = firstBin + 4.0 * i * step;
        binRanges.append(qMakePair(from, from + 3.0 * step));
    }
    bins = QVector<double>(kHistogramBins, 0.0);
}

bool TabletDevice_DS1921::identifyModel()
{
    setupModel();
    // The variant is set up before the logger has answered, so a failure takes back the model
    // names. The family names and the range stay.
    if (!selectRetry()) {
        chipModel.clear();
        makerModel.clear();
        return false;
    }
    return true;
}

bool TabletDevice_DS1921::identify()
{
    if (!session)
        return false;
    // A model name means that the logger has answered before, so no bus traffic is needed.
    if (!chipModel.isEmpty())
        return true;
    return identifyModel();
}

// ---------------------------------------------------------------------------------------
// Reading and decoding

// Empties the series and their statistics (which would otherwise describe the previous
// log), the histogram counts and the alarm episodes.
void TabletDevice_DS1921::clearLog()
{
    for (ChartData &series : charts) {
        series.values.clear();
        series.calcStatistics();
    }
    // The bins keep their number, because decodeLog() writes them by index.
    bins = QVector<double>(kHistogramBins, 0.0);
    lowEpisodes.clear();
    highEpisodes.clear();
    alarmTable.clear();
}

void TabletDevice_DS1921::clearData()
{
    clearLog();
    // An emptied image starts again at address 0, so a read left open further on would no longer
    // match it. The decoded register values stay as they were.
    readOpen = false;
    image.clear();
}

// Reads just the comment page and the register page, not the log. The image gets its full size
// first so that both pages land at their own addresses. On a failure the decoded values stay those
// of the previous reading, though the comment page in the image may already be new.
bool TabletDevice_DS1921::readStatus()
{
    if (!selectRetry())
        return false;
    image.resize(kImageSize);
    ByteVector page;
    if (!readMemoryRetry(kCommentAddress, kPageSize, &page))
        return false;
    copyInto(image, page, kCommentAddress);
    if (!readMemoryRetry(kRegisterPage, kPageSize, &page))
        return false;
    copyInto(image, page, kRegisterPage);
    readStamp = vl::localNow();
    decodeRegisters();
    return true;
}

void TabletDevice_DS1921::decode()
{
    decodeRegisters();
    decodeLog();
}

uchar TabletDevice_DS1921::imageByte(int address) const
{
    return address >= 0 && address < image.size() ? image.at(address) : 0;
}

int TabletDevice_DS1921::decodeHour(uchar h)
{
    return loggerclock::hour(h);
}

QDateTime TabletDevice_DS1921::decodeClock(const uchar *b)
{
    // b[3] is passed over: it is the weekday register, which a date does not need.
    return loggerclock::dateTime(b[0], b[1], b[2], b[4], b[5], b[6]);
}

QDateTime TabletDevice_DS1921::decodeStamp(const uchar *b)
{
    // The mission stamp is five bytes without seconds, so the seconds are given as 0.
    return loggerclock::dateTime(0x00, b[0], b[1], b[2], b[3], b[4]);
}

void TabletDevice_DS1921::decodeRegisters()
{
    // The highest register used below is 0x21F. With a shorter image the earlier values are kept.
    if (image.size() < 0x220)
        return;
    const auto b = [this](int address) { return image.at(address); };

    clock = decodeClock(image.constData() + 0x200);
    missionStamp = decodeStamp(image.constData() + 0x215);
    control.fromByte(b(0x20E));
    status.fromByte(b(0x214));
    thresholds.low = b(0x20B);
    thresholds.high = b(0x20C);
    temperatureNow = range.sampleValue(b(0x211));
    // The logger counts rate and delay in minutes; they are kept in seconds, so a rate of 10
    // becomes 600.
    intervalRead = b(0x20D) * 60;
    delayRead = makeWord(b(0x212), b(0x213)) * 60;
    missionSamples = makeWord24(b(0x21A), b(0x21B), b(0x21C));
    totalSamples = makeWord24(b(0x21D), b(0x21E), b(0x21F));
    commentText = textFromDevice(image.mid(kCommentAddress, kPageSize));

    if (!status.missionInProgress)
        stateText = tr("Миссия остановлена");
    else if (delayRead < 1)
        stateText = tr("Идёт выполнение миссии");
    else
        stateText = tr("Ожидание задержки запуска");

    // A log that is exactly full has not overflowed. The flag is also set without rollover, when
    // later samples were counted but not stored.
    overflowed = missionSamples > kLogSize;

    // With a rate of 0 the samples cannot be placed in time: no series times.
    const qint64 n = missionSamples;
    // 64 bits are needed: a 24-bit sample count times a rate of up to 15300 seconds goes far
    // beyond 32 bits.
    const qint64 step = intervalRead;
    firstSampleTime = QDateTime();
    lastSampleTime = QDateTime();
    if (n > 0 && step > 0 && missionStamp.isValid()) {
        // With rollover the newest kLogSize samples survive. After kLogSize + 10 samples the last
        // has index kLogSize + 9 and the first one kept has index 10. Without rollover the oldest
        // survive, starting at the stamp.
        if (control.rollover && n > kLogSize) {
            lastSampleTime = missionStamp.addSecs((n - 1) * step);
            firstSampleTime = lastSampleTime.addSecs(-(kLogSize - 1) * step);
        } else {
            const qint64 m = std::min<qint64>(n, kLogSize);
            firstSampleTime = missionStamp;
            lastSampleTime = missionStamp.addSecs((m - 1) * step);
        }
    }
}

void TabletDevice_DS1921::decodeLog()
{
    // An incomplete image returns before clearLog(), so the log decoded earlier remains.
    if (image.size() <= kImageSize - 1)
        return;
    clearLog();
    if (status.memoryCleared || missionSamples <= 0 || charts.isEmpty())
        return;

    ChartData &series = charts[0];
    // The thresholds must be in the series before calcStatistics() runs, as its runs are measured
    // against them.
    series.lowThreshold = range.thresholdValue(thresholds.low);
    series.highThreshold = range.thresholdValue(thresholds.high);

    // Without a rate the log has no time axis; such an image shows no series.
    if (intervalRead > 0) {
        const int m = overflowed ? kLogSize : missionSamples;
        // Finds the oldest sample in the ring. After kLogSize + 10 samples with rollover it is at
        // offset 10: reading goes from there to the end of the log, then from 0 to 9, which gives
        // oldest first.
        const int s = (control.rollover && overflowed) ? missionSamples % kLogSize : 0;
        series.values.reserve(m);
        for (int k = 0; k < m; ++k) {
            const int index = (s + k) % kLogSize;
            series.values.append(range.sampleValue(imageByte(kLogAddress + index)));
        }
    }
    series.calcStatistics();

    // Counters are two bytes each, so bin 3 is at offsets 6 and 7. They are taken even when the
    // rate is 0, as they need no time axis.
    for (int i = 0; i < kHistogramBins; ++i) {
        const int a = kHistogramAddress + 2 * i;
        bins[i] = makeWord(imageByte(a), imageByte(a + 1));
    }
    decodeAlarms();
}

// Turns the 12 entries of one alarm list into time spans. An entry has four bytes: three for the
// index of the first sample beyond the threshold and one for the number of samples. Without a rate
// or a mission stamp the list is empty.
QVector<QPair<QDateTime, QDateTime>> TabletDevice_DS1921::episodes(int address) const
{
    QVector<QPair<QDateTime, QDateTime>> list;
    if (intervalRead <= 0 || !missionStamp.isValid())
        return list;
    const qint64 step = intervalRead;
    for (int j = 0; j < 12; ++j) {
        const int a = address + 4 * j;
        const qint64 count = imageByte(a + 3);
        if (count == 0)
            continue;
        const qint64 index = makeWord24(imageByte(a), imageByte(a + 1), imageByte(a + 2));
        // The end is one interval after the last sample counted: index 100 with count 5 at 600
        // seconds runs from 60000 to 63000 seconds after the stamp. Pieces of one violation
        // therefore meet exactly.
        list.append(qMakePair(missionStamp.addSecs(index * step),
                              missionStamp.addSecs((index + count) * step)));
    }
    // A long violation is split by the logger over several entries: join what touches.
    for (int i = 1; i < list.size();) {
        // Index 0 with count 255 ends where an entry at index 255 begins, so the two become one.
        // Separate episodes are at least a minute apart, since times are multiples of the rate.
        // After a join i stays, so that a third piece is tested against the longer span.
        if (list.at(i - 1).second.secsTo(list.at(i).first) < 2) {
            list[i - 1].second = list.at(i).second;
            list.remove(i);
        } else {
            ++i;
        }
    }
    return list;
}

void TabletDevice_DS1921::decodeAlarms()
{
    lowEpisodes = episodes(kLowAlarmAddress);
    highEpisodes = episodes(kHighAlarmAddress);

    alarmTable.clear();
    // The first row holds the headings, so a decoded log without alarms still has one row.
    alarmTable.append(QVector<QString>{tr("Выход за порог"), tr("Начало"), tr("Конец")});
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    const auto row = [&](const QString &side, const QPair<QDateTime, QDateTime> &e) {
        alarmTable.append(QVector<QString>{side, e.first.toString(format), e.second.toString(format)});
    };
    int l = 0;
    int h = 0;
    // Merges the two lists by start time, relying on each being in time order already. At equal
    // starts the high episode comes first.
    while (l < lowEpisodes.size() && h < highEpisodes.size()) {
        if (lowEpisodes.at(l).first < highEpisodes.at(h).first)
            row(tr("Нижний"), lowEpisodes.at(l++));
        else
            row(tr("Верхний"), highEpisodes.at(h++));
    }
    // One list is used up by now; at most one of these loops adds rows.
    while (l < lowEpisodes.size())
        row(tr("Нижний"), lowEpisodes.at(l++));
    while (h < highEpisodes.size())
        row(tr("Верхний"), highEpisodes.at(h++));
}

// ---------------------------------------------------------------------------------------
// Interface answers

bool TabletDevice_DS1921::isDevice() const { return true; }
// The computer's time at a successful readStatus(), as opposed to the logger's own clock in
// deviceTime().
QDateTime TabletDevice_DS1921::readTime() const { return readStamp; }
bool TabletDevice_DS1921::useSessionPassword() { return true; }

// Stays filled after a failed identification, unlike modelName(), which is then empty.
QString TabletDevice_DS1921::familyName() const
{
    if (chipFamily.isEmpty())
        return QString();
    return makerFamily + QStringLiteral(" (%1)").arg(chipFamily);
}

QString TabletDevice_DS1921::modelName() const
{
    if (chipModel.isEmpty())
        return QString();
    return makerModel + QStringLiteral(" (%1)").arg(chipModel);
}

QDateTime TabletDevice_DS1921::deviceTime() const { return clock; }
QString TabletDevice_DS1921::missionStateText() const { return stateText; }
bool TabletDevice_DS1921::isMissionRunning() const { return status.missionInProgress; }

// Before its first sample a running mission has no stamp; it starts on the minute boundary
// after the remaining delay, also when that delay is 0.
QDateTime TabletDevice_DS1921::missionStart() const
{
    if (missionStamp.isValid())
        return missionStamp;
    // With the clock at 10:15:20 and a delay of 300 seconds the sum is 10:21:20, so the start is
    // 10:21. Without the extra 60 seconds the result would be a minute that has already begun.
    if (status.missionInProgress && delayRead >= 0 && clock.isValid())
        return loggerclock::wholeMinute(clock.addSecs(qint64(delayRead) + 60));
    return QDateTime();
}

QDateTime TabletDevice_DS1921::missionEnd() const
{
    if (status.missionInProgress)
        return QDateTime();
    const QDateTime start = missionStart();
    if (missionSamples <= 0 || !start.isValid())
        return start;
    // Counts every sample of the mission, also those not in the log, so after an overflow without
    // rollover it is later than measurementEnd(). 100 samples at 600 seconds end 59400 seconds
    // after the start.
    return start.addSecs((qint64(missionSamples) - 1) * intervalRead);
}

bool TabletDevice_DS1921::hasTemperature() const { return true; }
bool TabletDevice_DS1921::temperatureInSettings() const { return true; }
const TabletDevice::Range &TabletDevice_DS1921::temperatureRange() const { return range; }
const TabletDevice::Range &TabletDevice_DS1921::temperatureRangeForSettings() const { return range; }
double TabletDevice_DS1921::currentTemperature() const { return temperatureNow; }
// Both alarm answers are the logger's own status flags, not derived from the decoded log.
bool TabletDevice_DS1921::temperatureHighAlarmOccurred() const { return status.highAlarm; }
bool TabletDevice_DS1921::temperatureLowAlarmOccurred() const { return status.lowAlarm; }
// Raw codes, not degrees; range.thresholdValue() converts them, as decodeLog() does.
Alarms TabletDevice_DS1921::temperatureAlarms() const { return thresholds; }

bool TabletDevice_DS1921::hasLogInfo() const { return true; }
bool TabletDevice_DS1921::isOverflow() const { return overflowed; }
int TabletDevice_DS1921::capacity() const { return kLogSize; }
int TabletDevice_DS1921::capacityForSettings() const { return kLogSize; }
// Can exceed capacity(), since samples are counted beyond a full log.
int TabletDevice_DS1921::missionSampleCount() const { return missionSamples; }
int TabletDevice_DS1921::totalSampleCount() const { return totalSamples; }
int TabletDevice_DS1921::interval() const { return intervalRead; }
int TabletDevice_DS1921::startDelay() const { return delayRead; }
bool TabletDevice_DS1921::isRollover() const { return control.rollover; }
// With rollover after an overflow this is the oldest sample kept, later than missionStart().
// Invalid when there is no stamp, sample or rate.
QDateTime TabletDevice_DS1921::measurementStart() const { return firstSampleTime; }
QDateTime TabletDevice_DS1921::measurementEnd() const { return lastSampleTime; }

bool TabletDevice_DS1921::hasClockControl() const { return true; }
bool TabletDevice_DS1921::isClockStopped() const { return !control.oscillatorOn; }

bool TabletDevice_DS1921::hasCharts() const { return true; }
// Value k of the series belongs to this time plus k times chartInterval().
QDateTime TabletDevice_DS1921::chartStart() const { return firstSampleTime; }
int TabletDevice_DS1921::chartInterval() const { return intervalRead; }
int TabletDevice_DS1921::chartCount() const { return charts.size(); }

const ChartData *TabletDevice_DS1921::chart(int index) const
{
    if (index < 0 || index >= charts.size())
        return nullptr;
    // Points into the object's own list: decoding changes the series in place, and setupModel()
    // replaces it.
    return &charts.at(index);
}

bool TabletDevice_DS1921::hasHistogram() const { return true; }
QString TabletDevice_DS1921::histogramName() const { return tr("Температура"); }
int TabletDevice_DS1921::histogramKind() const
{
    return ChannelTemperature;
}
const QVector<double> *TabletDevice_DS1921::histogramBins() const { return &bins; }
// Entry i is the temperature span of bin i in histogramBins().
const QVector<QPair<double, double>> *TabletDevice_DS1921::histogramRanges() const { return &binRanges; }
bool TabletDevice_DS1921::hasAlarmLog() const { return true; }
const QVector<QVector<QString>> *TabletDevice_DS1921::alarmLog() const { return &alarmTable; }

bool TabletDevice_DS1921::hasComment() const { return true; }
int TabletDevice_DS1921::commentMaxLength() const { return kCommentMaxLength; }
QString TabletDevice_DS1921::comment() const { return commentText; }
