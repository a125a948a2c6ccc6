#pragma once

#include "devices/alarms.h"
#include "devices/chartdata.h"
#include "foundation/bytes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class TabletSession;

// The logger as everything above the drivers sees it. Every optional group has a presence
// query; the base class gives the empty answer for everything optional, so a driver
// overrides only what its logger has. The pure virtual operations are the ones every
// driver (and the snapshot) must implement.
//
// Conventions kept by every implementation:
// - Setters of staged values (names ending in Setting/InSettings, the sampling mode, the
//   resolutions, the logging mode) never touch the logger; startMission() writes them.
//   setComment(), setHibernation() and stopMission() act on the logger at once.
// - A setter answering a QString stores the value brought into its limits first, then
//   answers a null text for success or the reason the value was not acceptable.
// - Callers call useSessionPassword() before any write.
// - Read protocol: [clearData()], identify(), isReadComplete() (true: nothing to read),
//   readNext() until *complete, decode(). readStatus() reads the registers only.
class TabletDevice
{
    // User texts of the device layer are translated in the QObject context.
    Q_DECLARE_TR_FUNCTIONS(QObject)

public:
    // Range and resolution of one quantity, with the conversion between raw codes and values.
    class Range
    {
    public:
        using ConvertFunc = double (*)(int raw);
        using InverseFunc = int (*)(double value);

        Range(double min, double max, double resolution, int rawMin, int rawMax, int shift,
              bool clamp, ConvertFunc func_convert, InverseFunc func_inverse);

        // Value of a sample code at this range's resolution (clamped when the range clamps).
        // A range without a converter gives 0.0.
        double sampleValue(int raw) const;
        // Value of an 8-bit raw threshold code: the sample value of raw shifted left by shift.
        double thresholdValue(int raw8) const;
        // Raw code of a value at this range's resolution; 0 without an inverse.
        int rawCode(double value) const;
        // The 8-bit threshold code of a value, the inverse of thresholdValue(): its raw code
        // shifted right by shift, rounding towards minus infinity.
        int thresholdCode(double value) const;

        ConvertFunc func_convert;
        InverseFunc func_inverse;
        double min;
        double max;
        double resolution;
        bool clamp;
        int rawMin;
        int rawMax;
        int shift;
    };

    static const Range defaultRange;
    static const QStringList emptyList;

    // The codes of the staged mission settings, as their setters take them and their getters
    // answer them. A logging mode is an index into loggingModes(), a sampling mode one into
    // samplingModes(), a resolution one into temperatureResolutions() or
    // humidityResolutions(). The channel codes of ChartData::kind and histogramKind() are
    // ChannelKind (foundation/channelformat.h).
    enum LoggingMode { LoggingBoth = 0, LoggingTemperatureOnly = 1, LoggingHumidityOnly = 2 };
    enum SamplingMode { SamplingMinutes = 0, SamplingSeconds = 1 };
    enum Resolution { Resolution8Bit = 0, Resolution16Bit = 1 };

    // A number from outside (a combo box's index) as a code: a logging mode outside the
    // three is both quantities, a resolution above 8 bits is 16 bits.
    static LoggingMode loggingModeAt(int index);
    static Resolution resolutionAt(int index);

    TabletDevice(const QVector<short> &rom, TabletSession *session);
    virtual ~TabletDevice();

    TabletDevice(const TabletDevice &) = delete;
    TabletDevice &operator=(const TabletDevice &) = delete;

    // Identification and reading.
    virtual bool isDevice() const;
    virtual bool identify();
    virtual void clearData();
    virtual bool readNext(bool *complete, int *percent);
    virtual bool readStatus();
    virtual void decode();
    virtual bool isReadComplete() const;
    virtual QDateTime readTime() const;
    virtual const QVector<uchar> &rawData() const = 0;
    virtual bool useSessionPassword();

    // Names, clock and mission state.
    virtual QString familyName() const = 0;
    virtual QString modelName() const = 0;
    virtual QDateTime deviceTime() const = 0;
    virtual QDateTime clockSetting() const = 0;
    virtual bool setClockSetting(const QDateTime &time) = 0;
    virtual const QStringList &samplingModes() const;
    virtual SamplingMode samplingMode() const;
    virtual void setSamplingMode(SamplingMode mode);
    virtual QString missionStateText() const = 0;
    virtual bool isMissionRunning() const = 0;
    virtual bool startMission() = 0;
    virtual bool stopMission() = 0;
    virtual QDateTime missionStart() const = 0;
    virtual QDateTime missionEnd() const = 0;

    // Temperature.
    virtual bool hasTemperature() const;
    virtual bool temperatureInSettings() const;
    virtual const QStringList &temperatureResolutions() const;
    virtual Resolution temperatureResolution() const;
    virtual void setTemperatureResolution(Resolution resolution);
    virtual const Range &temperatureRange() const;
    virtual const Range &temperatureRangeForSettings() const;
    virtual double currentTemperature() const;
    virtual bool temperatureHighAlarmOccurred() const;
    virtual bool temperatureLowAlarmOccurred() const;
    virtual Alarms temperatureAlarms() const;
    virtual Alarms temperatureAlarmsSetting() const;
    virtual QString setTemperatureAlarms(const Alarms &raw);

    // Humidity.
    virtual bool hasHumidity() const;
    virtual bool humidityInSettings() const;
    virtual const QStringList &humidityResolutions() const;
    virtual Resolution humidityResolution() const;
    virtual void setHumidityResolution(Resolution resolution);
    virtual const Range &humidityRange() const;
    virtual const Range &humidityRangeForSettings() const;
    virtual double currentHumidity() const;
    virtual bool humidityHighAlarmOccurred() const;
    virtual bool humidityLowAlarmOccurred() const;
    virtual Alarms humidityAlarms() const;
    virtual Alarms humidityAlarmsSetting() const;
    virtual QString setHumidityAlarms(const Alarms &raw);

    // Mission log facts.
    virtual bool hasLogInfo() const;
    virtual const QStringList &loggingModes() const;
    virtual LoggingMode loggingMode() const;
    virtual void setLoggingMode(LoggingMode mode);
    virtual bool isOverflow() const;
    virtual int capacity() const;
    virtual int capacityForSettings() const;
    virtual int missionSampleCount() const;
    // Entries the log holds for the mission as read, the count that statistics and
    // durations span: min(capacity, mission counter) unless the logger stores an entry the
    // counter leaves out.
    virtual int logSampleCount() const;
    virtual int totalSampleCount() const;
    virtual int interval() const;
    virtual int maxInterval() const;
    virtual int intervalSetting() const;
    virtual QString setInterval(int seconds);
    virtual int startDelay() const;
    virtual int maxStartDelay() const;
    virtual int startDelaySetting() const;
    virtual QString setStartDelay(int seconds);
    virtual bool isRollover() const;
    virtual bool rolloverSetting() const;
    virtual bool setRollover(bool on);
    virtual QDateTime measurementStart() const;
    virtual QDateTime measurementEnd() const;
    virtual QDateTime plannedStart() const;
    virtual QDateTime plannedBufferFull() const;

    // Clock control.
    virtual bool hasClockControl() const;
    virtual bool isClockStopped() const;
    virtual bool setHibernation(bool on);

    // Series, histogram, alarm log.
    virtual bool hasCharts() const;
    virtual QDateTime chartStart() const;
    virtual int chartInterval() const;
    virtual int chartCount() const;
    virtual const ChartData *chart(int index) const;
    virtual bool hasHistogram() const;
    virtual QString histogramName() const;
    virtual int histogramKind() const;
    virtual const QVector<double> *histogramBins() const;
    virtual const QVector<QPair<double, double>> *histogramRanges() const;
    virtual bool hasAlarmLog() const;
    virtual const QVector<QVector<QString>> *alarmLog() const;

    // Comment, passwords, battery.
    virtual bool hasComment() const;
    virtual int commentMaxLength() const;
    virtual QString comment() const;
    virtual QString setComment(const QString &text);
    virtual bool hasPassword() const;
    virtual bool isPasswordEnabled() const;
    virtual bool isReadProtected() const;
    virtual void setPasswords(const QString &readPassword, const QString &fullPassword);
    virtual bool hasBatteryVoltage() const;
    virtual double batteryVoltage(QString *error);
    virtual bool isSnapshot() const;

    // The ROM code as 16 upper-case hex digits: CRC byte first while the settings'
    // sensorFamily is above 0, family code first otherwise.
    QString romString() const;
    // 8 entries, not all 0, CRC-8 over their low bytes 0.
    static bool romIsValid(const QVector<short> &rom);

    // Bus access for the drivers. The bus primitives answer false on a failure; only the
    // two selects log it. touchByte/writeByte/setStrongPullup belong inside an exchange
    // that a successful select() began. The wire helpers the drivers build their protocols
    // from on top of these (namespace access) are in devices/accessprimitives.h.
    bool select();
    bool selectRetry(); // select() up to 8 times, waiting 100 ms after every failure
    bool reselect();    // reset and address this logger again inside an exchange
    bool touchByte(uchar out, uchar *in);
    bool writeByte(uchar out);
    bool setStrongPullup(uchar level); // 1: strong pull-up after the next byte, 0: normal

    // Waits on the program's clock (the virtual clock in tests); processes no events.
    static void delayMs(int ms);
    static bool isAllFF(const ByteVector &bytes);
    // The 8 password bytes of a text: blank (8 x 0xFF) for an empty text, else its
    // Windows-1251 bytes padded with 0x00 and cut to 8.
    static ByteVector passwordBytes(const QString &text);

    QVector<short> rom;
    TabletSession *session;
    bool readOpen;
};
