/*
 * Builds a logger object that answers from copies alone. Control runs from create to the
 * constructor, which hands a ROM to the logger base, registers the report's font in the document
 * base and lets copyFrom fill m_fields group by group from the source. After that the getters
 * return those copies or fixed constants, and the acting operations leave m_fields as it is. Each
 * optional group has a presence flag that readers must test first, because the getters behind it
 * answer with initial values when the group is absent.
 */
#include "documents/tabletdevice_data.h"

#include "foundation/pdf/font/vlsansfont.h"

namespace {

// The ROM of a snapshot made without a source.
const QVector<short> &zeroRom()
{
    // The function returns a reference, so the vector has to outlive the call; a static built at
    // first use does. It holds one short for each of the eight ROM bytes.
    static const QVector<short> rom(8, 0);
    return rom;
}

} // namespace

TabletDevice_Data *TabletDevice_Data::create(const TabletDevice *source)
{
    // A null source would fail the model name test below too, since the fields then keep their
    // initial values; leaving here spares building the document and its font.
    if (!source)
        return nullptr;
    auto *snapshot = new TabletDevice_Data(source);
    // The test reads the copy, so it can only come after construction. The object has not been
    // handed out yet, so it is deleted here before null is returned.
    if (snapshot->m_fields.modelName.isEmpty()) {
        delete snapshot;
        return nullptr;
    }
    return snapshot;
}

// Both bases and m_fields are built before the body runs, so addTrueTypeFont works on a finished
// document, and a null source leaves every field at its initial value.
TabletDevice_Data::TabletDevice_Data(const TabletDevice *source)
    : TabletDevice(source ? source->rom : zeroRom(), nullptr)
{
    // The embedded font carries its own name, as a modified font must.
    font = addTrueTypeFont("VLSans", DynamicPdf::VLSans::program, DynamicPdf::VLSans::programLength,
                           DynamicPdf::VLSans::programRawLength, DynamicPdf::VLSans::widths,
                           DynamicPdf::VLSans::unicodes, 256);
    if (source)
        copyFrom(*source);
}

TabletDevice_Data::~TabletDevice_Data() = default;

// Each optional group copies its flag first and asks the source for details only when the flag is
// true. The source may itself be a snapshot.
void TabletDevice_Data::copyFrom(const TabletDevice &source)
{
    Fields &f = m_fields;

    // The vectors share their data until one side changes it, so later changes in the source do
    // not reach the snapshot, and the resize below leaves the source's bytes alone.
    f.raw = source.rawData();
    // Rounds the size up to the next multiple of 16: 530 bytes leave a remainder of 2 and become
    // 530 + 16 - 2 = 544. The test is needed because a size of 512 would otherwise grow to 528. An
    // empty image stays empty.
    if (f.raw.size() % 16 != 0)
        f.raw.resize(f.raw.size() + 16 - f.raw.size() % 16); // new bytes are 0

    // These values have no presence flag and are copied unconditionally; create relies on
    // modelName being among them.
    f.familyName = source.familyName();
    f.modelName = source.modelName();
    f.deviceTime = source.deviceTime();
    f.missionStateText = source.missionStateText();
    f.missionRunning = source.isMissionRunning();
    f.missionStart = source.missionStart();
    f.missionEnd = source.missionEnd();

    // Without temperature the range stays TabletDevice::defaultRange, so temperatureRange() still
    // has a defined range to refer to.
    f.hasTemperature = source.hasTemperature();
    if (f.hasTemperature) {
        f.temperatureRange = source.temperatureRange();
        f.temperatureAlarms = source.temperatureAlarms();
        f.temperatureHighAlarm = source.temperatureHighAlarmOccurred();
        f.temperatureLowAlarm = source.temperatureLowAlarmOccurred();
    }

    f.hasHumidity = source.hasHumidity();
    if (f.hasHumidity) {
        f.humidityRange = source.humidityRange();
        f.humidityAlarms = source.humidityAlarms();
        f.humidityHighAlarm = source.humidityHighAlarmOccurred();
        f.humidityLowAlarm = source.humidityLowAlarmOccurred();
    }

    // Without log information the counts, interval and delay stay 0 and both measurement times
    // stay invalid.
    f.hasLogInfo = source.hasLogInfo();
    if (f.hasLogInfo) {
        f.overflow = source.isOverflow();
        f.capacity = source.capacity();
        f.missionSampleCount = source.missionSampleCount();
        f.logSampleCount = source.logSampleCount();
        f.totalSampleCount = source.totalSampleCount();
        f.interval = source.interval();
        f.startDelay = source.startDelay();
        f.rollover = source.isRollover();
        f.measurementStart = source.measurementStart();
        f.measurementEnd = source.measurementEnd();
    }

    f.hasCharts = source.hasCharts();
    if (f.hasCharts) {
        f.chartStart = source.chartStart();
        f.chartInterval = source.chartInterval();
        const int n = source.chartCount();
        for (int i = 0; i < n; ++i) {
            // A null chart is skipped and the later ones move up: if the source counts three and
            // gives null for index 1, its charts 0 and 2 become 0 and 1 here, and chartCount()
            // answers 2.
            if (const ChartData *c = source.chart(i))
                f.charts.append(*c);
        }
        // Once this is set, a true hasCharts() guarantees that chart(0) is not null.
        f.hasCharts = !f.charts.isEmpty();
    }

    f.hasHistogram = source.hasHistogram();
    if (f.hasHistogram) {
        f.histogramName = source.histogramName();
        f.histogramKind = source.histogramKind();
        const QVector<double> *bins = source.histogramBins();
        const QVector<QPair<double, double>> *ranges = source.histogramRanges();
        if (bins)
            f.histogramBins = *bins;
        if (ranges)
            f.histogramRanges = *ranges;
        // One missing part is enough to clear the flag, even though the other part has already
        // been copied, so the vectors alone do not tell whether there is a histogram.
        f.hasHistogram = bins && ranges;
    }

    f.hasAlarmLog = source.hasAlarmLog();
    if (f.hasAlarmLog) {
        const QVector<QVector<QString>> *table = source.alarmLog();
        if (table)
            f.alarmLog = *table;
        // An empty table still counts as present; only a null pointer clears the flag.
        f.hasAlarmLog = table != nullptr;
    }

    f.hasComment = source.hasComment();
    if (f.hasComment)
        f.comment = source.comment();
}

// ---------------------------------------------------------------------------------------
// The logger interface. Acting operations do nothing; the snapshot never talks to the bus.

bool TabletDevice_Data::isDevice() const { return false; }
bool TabletDevice_Data::identify() { return false; }
void TabletDevice_Data::clearData() {}
// Neither complete nor percent is written, so a caller must not rely on them after the false.
bool TabletDevice_Data::readNext(bool *, int *) { return false; }
bool TabletDevice_Data::readStatus() { return false; }
void TabletDevice_Data::decode() {}
// A fixed answer: the source's own state is not copied, so this is false even when rawData() holds
// bytes.
bool TabletDevice_Data::isReadComplete() const { return false; }
QDateTime TabletDevice_Data::readTime() const { return QDateTime(); }
// The reference lives as long as the snapshot. With the padding it can be longer than the source's
// image.
const QVector<uchar> &TabletDevice_Data::rawData() const { return m_fields.raw; }
bool TabletDevice_Data::useSessionPassword() { return false; }

QString TabletDevice_Data::familyName() const { return m_fields.familyName; }
QString TabletDevice_Data::modelName() const { return m_fields.modelName; }
QDateTime TabletDevice_Data::deviceTime() const { return m_fields.deviceTime; }
QDateTime TabletDevice_Data::clockSetting() const { return QDateTime(); }
bool TabletDevice_Data::setClockSetting(const QDateTime &) { return false; }
const QStringList &TabletDevice_Data::samplingModes() const { return emptyList; }
// The source's mode is not copied; this constant only satisfies the interface, and samplingModes()
// offers no choices to go with it.
TabletDevice::SamplingMode TabletDevice_Data::samplingMode() const
{
    return SamplingMinutes;
}
void TabletDevice_Data::setSamplingMode(SamplingMode) { }
QString TabletDevice_Data::missionStateText() const { return m_fields.missionStateText; }
bool TabletDevice_Data::isMissionRunning() const { return m_fields.missionRunning; }
bool TabletDevice_Data::startMission() { return false; }
bool TabletDevice_Data::stopMission() { return false; }
QDateTime TabletDevice_Data::missionStart() const { return m_fields.missionStart; }
QDateTime TabletDevice_Data::missionEnd() const { return m_fields.missionEnd; }

bool TabletDevice_Data::hasTemperature() const { return m_fields.hasTemperature; }
bool TabletDevice_Data::temperatureInSettings() const { return false; }
const QStringList &TabletDevice_Data::temperatureResolutions() const { return emptyList; }
TabletDevice::Resolution TabletDevice_Data::temperatureResolution() const
{
    return Resolution8Bit;
}
void TabletDevice_Data::setTemperatureResolution(Resolution) { }
const TabletDevice::Range &TabletDevice_Data::temperatureRange() const { return m_fields.temperatureRange; }
const TabletDevice::Range &TabletDevice_Data::temperatureRangeForSettings() const { return m_fields.temperatureRange; }
// A constant, not a measurement: the source is not asked for its current value.
double TabletDevice_Data::currentTemperature() const { return 0.0; }
bool TabletDevice_Data::temperatureHighAlarmOccurred() const { return m_fields.temperatureHighAlarm; }
bool TabletDevice_Data::temperatureLowAlarmOccurred() const { return m_fields.temperatureLowAlarm; }
Alarms TabletDevice_Data::temperatureAlarms() const { return m_fields.temperatureAlarms; }
// Repeats the copied alarms; the source's separate setting is not asked for. The interval, start
// delay and rollover settings below work the same way.
Alarms TabletDevice_Data::temperatureAlarmsSetting() const { return m_fields.temperatureAlarms; }
// The argument is dropped and the empty text reports no error, so a caller cannot take it as proof
// that the threshold changed.
QString TabletDevice_Data::setTemperatureAlarms(const Alarms &) { return QString(); }

bool TabletDevice_Data::hasHumidity() const { return m_fields.hasHumidity; }
bool TabletDevice_Data::humidityInSettings() const { return false; }
const QStringList &TabletDevice_Data::humidityResolutions() const { return emptyList; }
TabletDevice::Resolution TabletDevice_Data::humidityResolution() const
{
    return Resolution8Bit;
}
void TabletDevice_Data::setHumidityResolution(Resolution) { }
const TabletDevice::Range &TabletDevice_Data::humidityRange() const { return m_fields.humidityRange; }
const TabletDevice::Range &TabletDevice_Data::humidityRangeForSettings() const { return m_fields.humidityRange; }
double TabletDevice_Data::currentHumidity() const { return 0.0; }
bool TabletDevice_Data::humidityHighAlarmOccurred() const { return m_fields.humidityHighAlarm; }
bool TabletDevice_Data::humidityLowAlarmOccurred() const { return m_fields.humidityLowAlarm; }
Alarms TabletDevice_Data::humidityAlarms() const { return m_fields.humidityAlarms; }
Alarms TabletDevice_Data::humidityAlarmsSetting() const { return m_fields.humidityAlarms; }
QString TabletDevice_Data::setHumidityAlarms(const Alarms &) { return QString(); }

bool TabletDevice_Data::hasLogInfo() const { return m_fields.hasLogInfo; }
const QStringList &TabletDevice_Data::loggingModes() const { return emptyList; }
// Not the source's mode; hasTemperature() and hasHumidity() tell which quantities the snapshot
// holds.
TabletDevice::LoggingMode TabletDevice_Data::loggingMode() const
{
    return LoggingBoth;
}
void TabletDevice_Data::setLoggingMode(LoggingMode) { }
bool TabletDevice_Data::isOverflow() const { return m_fields.overflow; }
int TabletDevice_Data::capacity() const { return m_fields.capacity; }
int TabletDevice_Data::capacityForSettings() const { return m_fields.capacity; }
int TabletDevice_Data::missionSampleCount() const { return m_fields.missionSampleCount; }
int TabletDevice_Data::logSampleCount() const
{
    // Taken from the source as it stands, not counted from the charts, so a chart skipped in
    // copyFrom does not change it.
    return m_fields.logSampleCount;
}
int TabletDevice_Data::totalSampleCount() const { return m_fields.totalSampleCount; }
int TabletDevice_Data::interval() const { return m_fields.interval; }
int TabletDevice_Data::maxInterval() const { return 0; }
int TabletDevice_Data::intervalSetting() const { return m_fields.interval; }
QString TabletDevice_Data::setInterval(int) { return QString(); }
int TabletDevice_Data::startDelay() const { return m_fields.startDelay; }
int TabletDevice_Data::maxStartDelay() const { return 0; }
int TabletDevice_Data::startDelaySetting() const { return m_fields.startDelay; }
QString TabletDevice_Data::setStartDelay(int) { return QString(); }
bool TabletDevice_Data::isRollover() const { return m_fields.rollover; }
bool TabletDevice_Data::rolloverSetting() const { return m_fields.rollover; }
// Answers false where setInterval() and setStartDelay() answer an empty text; none of the three
// changes the fields.
bool TabletDevice_Data::setRollover(bool) { return false; }
QDateTime TabletDevice_Data::measurementStart() const { return m_fields.measurementStart; }
QDateTime TabletDevice_Data::measurementEnd() const { return m_fields.measurementEnd; }
QDateTime TabletDevice_Data::plannedStart() const { return QDateTime(); }
QDateTime TabletDevice_Data::plannedBufferFull() const { return QDateTime(); }

bool TabletDevice_Data::hasClockControl() const { return false; }
bool TabletDevice_Data::isClockStopped() const { return false; }
bool TabletDevice_Data::setHibernation(bool) { return false; }

bool TabletDevice_Data::hasCharts() const { return m_fields.hasCharts; }
QDateTime TabletDevice_Data::chartStart() const { return m_fields.chartStart; }
int TabletDevice_Data::chartInterval() const { return m_fields.chartInterval; }
int TabletDevice_Data::chartCount() const { return m_fields.charts.size(); }

const ChartData *TabletDevice_Data::chart(int index) const
{
    // constData() below does not check its index, so the range is tested here: with two charts, 0
    // and 1 are valid, while -1 and 2 give null.
    if (index < 0 || index >= m_fields.charts.size())
        return nullptr;
    // The pointer leads into m_fields and must not be deleted or used after the snapshot is gone.
    return &m_fields.charts.constData()[index];
}

bool TabletDevice_Data::hasHistogram() const { return m_fields.hasHistogram; }
QString TabletDevice_Data::histogramName() const { return m_fields.histogramName; }
int TabletDevice_Data::histogramKind() const { return m_fields.histogramKind; }
// Never null, unlike what a source may answer: a missing histogram can show as an empty vector, so
// callers must go by hasHistogram(). The same holds for the ranges, and for alarmLog() with
// hasAlarmLog().
const QVector<double> *TabletDevice_Data::histogramBins() const { return &m_fields.histogramBins; }
const QVector<QPair<double, double>> *TabletDevice_Data::histogramRanges() const { return &m_fields.histogramRanges; }
bool TabletDevice_Data::hasAlarmLog() const { return m_fields.hasAlarmLog; }
const QVector<QVector<QString>> *TabletDevice_Data::alarmLog() const { return &m_fields.alarmLog; }

bool TabletDevice_Data::hasComment() const { return m_fields.hasComment; }
int TabletDevice_Data::commentMaxLength() const { return 0; }
QString TabletDevice_Data::comment() const { return m_fields.comment; }
QString TabletDevice_Data::setComment(const QString &) { return QString(); }
bool TabletDevice_Data::hasPassword() const { return false; }
bool TabletDevice_Data::isPasswordEnabled() const { return false; }
bool TabletDevice_Data::isReadProtected() const { return false; }
void TabletDevice_Data::setPasswords(const QString &, const QString &) {}
bool TabletDevice_Data::hasBatteryVoltage() const { return false; }
// The error text is not written and 0.0 is no reading; hasBatteryVoltage() says beforehand that
// there is none.
double TabletDevice_Data::batteryVoltage(QString *) { return 0.0; }
// Lets code that holds only a TabletDevice pointer tell a snapshot from other loggers.
bool TabletDevice_Data::isSnapshot() const { return true; }
