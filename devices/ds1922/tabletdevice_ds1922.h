#pragma once

#include "devices/loggerclock.h"
#include "devices/loggerpasswords.h"
#include "devices/tabletdevice.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Driver of the DS1922L, DS1922T, DS1922E, DS1922F and DS1923 loggers (family 0x41). The five
// models share one memory organisation and command set; the configuration code at 0x226
// tells them apart.
//
// The code is split by concern: tabletdevice_ds1922_memory.cpp holds the wire protocol
// (memory map, read with CRC, the confirmed scratchpad write, the password-guarded commands,
// the incremental reader), tabletdevice_ds1922.cpp identification, calibration and decoding
// of the memory image, tabletdevice_ds1922_mission.cpp the staged mission settings and
// everything that writes to the logger.
//
// Logger times are QDateTime values with the Qt::UTC spec carrying the logger's own clock
// fields, so adding seconds never crosses a daylight-saving change.
class TabletDevice_DS1922 : public TabletDevice
{
    // The same translation context as the interface's, declared again so that lupdate files
    // this class's texts under it too.
    Q_DECLARE_TR_FUNCTIONS(QObject)

public:
    static constexpr int kImageSize = 0x3000;
    static constexpr int kPageSize = 32;
    static constexpr int kFrontEnd = 0x260;
    static constexpr int kLogAddress = 0x1000;
    static constexpr int kLogBytes = 8192;
    static constexpr int kCommentAddress = 0x080;
    static constexpr int kRegisterPage = 0x200;
    static constexpr int kRegisterBytes = 64;
    static constexpr int kPasswordControlAddress = 0x227;
    static constexpr int kCalibrationAddress = 0x240;
    static constexpr int kCommentMaxLength = 31;
    static constexpr int kMaxSecondsInterval = 16383;
    static constexpr int kMaxMinutesInterval = 982980;
    static constexpr int kMaxStartDelayMinutes = 16777214;

    // Register 0x210: temperature alarm enable.
    struct TemperatureAlarmEnableReg
    {
        bool high = false; // bit 1
        bool low = false;  // bit 0
        void fromByte(uchar b);
        uchar toByte() const;
    };

    // Register 0x211: humidity alarm enable (bits 7..2 read and are written as 1).
    struct HumidityAlarmEnableReg
    {
        bool high = false;
        bool low = false;
        void fromByte(uchar b);
        uchar toByte() const;
    };

    // Register 0x212: RTC control.
    struct RtcControlReg
    {
        bool secondsSampling = false; // bit 1
        bool oscillatorOn = false;    // bit 0
        void fromByte(uchar b);
        uchar toByte() const;
    };

    // Register 0x213: mission control (bits 7..6 read and are written as 1).
    struct MissionControlReg
    {
        bool startOnAlarm = false;  // bit 5
        bool rollover = false;      // bit 4
        bool humidity16 = false;    // bit 3
        bool temperature16 = false; // bit 2
        bool logHumidity = false;   // bit 1
        bool logTemperature = false; // bit 0
        void fromByte(uchar b);
        uchar toByte() const;
    };

    // Register 0x214: alarm status (read only).
    struct AlarmStatusReg
    {
        bool batteryReset = false;    // bit 7
        bool humidityHigh = false;    // bit 3
        bool humidityLow = false;     // bit 2
        bool temperatureHigh = false; // bit 1
        bool temperatureLow = false;  // bit 0
        void fromByte(uchar b);
    };

    // Register 0x215: general status (read only).
    struct GeneralStatusReg
    {
        bool waitingForAlarm = false; // bit 4
        bool memoryCleared = false;   // bit 3
        bool missionRunning = false;  // bit 1
        void fromByte(uchar b);
    };

    // The chips' blank password.
    static constexpr const uchar *blankPassword = loggerpasswords::blank;

    TabletDevice_DS1922(const QVector<short> &rom, TabletSession *session);
    // From a stored memory image (copied, cut to 12288 bytes); decoded when it holds at
    // least 12288 bytes and a known configuration code, unidentified otherwise.
    TabletDevice_DS1922(const QVector<short> &rom, const QVector<uchar> &image);
    ~TabletDevice_DS1922() override;

    static TabletDevice *create(const QVector<short> &rom, TabletSession *session);
    // An object from a stored memory image, which it takes over (the caller's vector is
    // left empty); null, the caller's vector untouched, when the image gives no known model.
    static TabletDevice *createFromData(const QVector<short> &rom, QVector<uchar> &image);

    // Samples per channel for a logging mode (LoggingBoth: per channel of the two).
    static int capacity(int mode, bool temperature16, bool humidity16);

    // Converters between raw codes and °C / %RH.
    static double rawToCelsiusL8(int raw);
    static double rawToCelsiusL16(int raw);
    static int celsiusToRawL8(double t);
    static int celsiusToRawL16(double t);
    static double rawToCelsiusT8(int raw);
    static double rawToCelsiusT16(int raw);
    static int celsiusToRawT8(double t);
    static int celsiusToRawT16(double t);
    static double rawToCelsiusE8(int raw);
    static double rawToCelsiusE16(int raw);
    static int celsiusToRawE8(double t);
    static int celsiusToRawE16(double t);
    static double rawToHumidity8(int raw);
    // A 16-bit humidity code carries 12 bits; its low four bits are undefined and dropped.
    static double rawToHumidity16(int raw);
    static int humidityToRaw8(double h);
    static int humidityToRaw16(double h);

    // Hour byte of the clock and the mission stamp (12- and 24-hour forms) to 0..23.
    static int decodeHour(uchar h);
    // The six BCD bytes of the clock or the stamp (seconds first); invalid for an
    // impossible date or time.
    static QDateTime decodeClock(const uchar *bytes);

    // Identification and reading.
    bool isDevice() const override;
    bool identify() override;
    void clearData() override;
    bool readNext(bool *complete, int *percent) override;
    bool readStatus() override;
    void decode() override;
    bool isReadComplete() const override;
    QDateTime readTime() const override;
    const QVector<uchar> &rawData() const override;
    bool useSessionPassword() override;

    // Names, clock and mission state.
    QString familyName() const override;
    QString modelName() const override;
    QDateTime deviceTime() const override;
    QDateTime clockSetting() const override { return clockToSet.time(); }
    bool setClockSetting(const QDateTime &time) override { return clockToSet.set(time); }
    const QStringList &samplingModes() const override;
    SamplingMode samplingMode() const override;
    void setSamplingMode(SamplingMode mode) override;
    QString missionStateText() const override;
    bool isMissionRunning() const override;
    bool startMission() override;
    bool stopMission() override;
    QDateTime missionStart() const override;
    QDateTime missionEnd() const override;

    // Temperature.
    bool hasTemperature() const override;
    bool temperatureInSettings() const override;
    const QStringList &temperatureResolutions() const override;
    Resolution temperatureResolution() const override;
    void setTemperatureResolution(Resolution resolution) override;
    const Range &temperatureRange() const override;
    const Range &temperatureRangeForSettings() const override;
    double currentTemperature() const override;
    bool temperatureHighAlarmOccurred() const override;
    bool temperatureLowAlarmOccurred() const override;
    Alarms temperatureAlarms() const override;
    Alarms temperatureAlarmsSetting() const override;
    QString setTemperatureAlarms(const Alarms &raw) override;

    // Humidity.
    bool hasHumidity() const override;
    bool humidityInSettings() const override;
    const QStringList &humidityResolutions() const override;
    Resolution humidityResolution() const override;
    void setHumidityResolution(Resolution resolution) override;
    const Range &humidityRange() const override;
    const Range &humidityRangeForSettings() const override;
    double currentHumidity() const override;
    bool humidityHighAlarmOccurred() const override;
    bool humidityLowAlarmOccurred() const override;
    Alarms humidityAlarms() const override;
    Alarms humidityAlarmsSetting() const override;
    QString setHumidityAlarms(const Alarms &raw) override;

    // Mission log facts.
    bool hasLogInfo() const override;
    const QStringList &loggingModes() const override;
    LoggingMode loggingMode() const override;
    void setLoggingMode(LoggingMode mode) override;
    bool isOverflow() const override;
    int capacity() const override;
    int capacityForSettings() const override;
    int missionSampleCount() const override;
    int logSampleCount() const override;
    int totalSampleCount() const override;
    int interval() const override;
    int maxInterval() const override;
    int intervalSetting() const override;
    QString setInterval(int seconds) override;
    int startDelay() const override;
    int maxStartDelay() const override;
    int startDelaySetting() const override;
    QString setStartDelay(int seconds) override;
    bool isRollover() const override;
    bool rolloverSetting() const override;
    bool setRollover(bool on) override;
    QDateTime measurementStart() const override;
    QDateTime measurementEnd() const override;
    QDateTime plannedStart() const override;
    QDateTime plannedBufferFull() const override;

    // Clock control.
    bool hasClockControl() const override;
    bool isClockStopped() const override;
    bool setHibernation(bool on) override;

    // Series.
    bool hasCharts() const override;
    QDateTime chartStart() const override;
    int chartInterval() const override;
    int chartCount() const override;
    const ChartData *chart(int index) const override;

    // Comment and passwords.
    bool hasComment() const override;
    int commentMaxLength() const override;
    QString comment() const override;
    QString setComment(const QString &text) override;
    bool hasPassword() const override;
    bool isPasswordEnabled() const override;
    bool isReadProtected() const override;
    void setPasswords(const QString &readPassword, const QString &fullPassword) override;

    // Entries the log holds for the mission as read: the mission counter, plus the alarm
    // sample of a start-upon-alarm mission, which the logger does not count.
    qint64 loggedEntries() const;

    // Memory and commands.
    bool readMemory(int address, int count, ByteVector *out);
    bool readMemoryRetry(int address, int count, ByteVector *out);
    // Writes data at address through the scratchpad; the rest of the page up to its end
    // comes from a fresh read, and the page is read back before the write counts.
    bool writeMemory(int address, const ByteVector &data);
    bool writeMemoryRetry(int address, const ByteVector &data);
    void wipeScratchpad();
    bool clearMemory();
    bool sendStartMission();
    bool sendStopMission();
    bool stopMissionRetry();
    bool rereadRegisters();

private:
    // Tests reach the image, the register records and the passwords in use through an
    // accessor of their own.
    friend struct Ds1922TestAccess;

    // Where the reader finds the mission's samples, from the image's registers.
    struct LogLayout
    {
        bool both = false;        // two segments
        qint64 entries = 0;       // entries per segment, at most the capacity
        int temperatureBytes = 1; // sample size of the first (or only) segment
        int humidityBytes = 1;
        int humidityStart = 0;    // start of the second segment
    };
    LogLayout logLayout() const;
    static qint64 entriesOf(int counter, bool startOnAlarm, bool stampValid, bool waiting);

    bool openRead(bool fullSelect, int address, uint16_t *crc);
    bool sendPassword(const uchar *password);
    bool sendPasswordCommand(uchar command, bool fullSelect);
    static bool memoryHolds(int address, const ByteVector &written, const ByteVector &stored);
    bool readRegisterPages(bool withComment);
    bool readGeneralStatus(uchar *status);
    bool writeConfirmed(int address, const ByteVector &data, const uchar *readBackPassword);

    bool setupModel(int code);
    bool identifyModel();
    void decodeRegisters();
    void decodeLog();
    void decodeSamples(int offset, int first, int count, bool sixteen, const Range &range,
                       QVector<double> &values);
    void applyCalibration();
    void clampCharts();
    int loggedMode() const;

    bool writeClock(const QDateTime &t);
    bool writeTemperatureAlarms(const Alarms &a);
    bool writeHumidityAlarms(const Alarms &a);
    bool writeTemperatureAlarmEnable(const TemperatureAlarmEnableReg &reg);
    bool writeHumidityAlarmEnable(const HumidityAlarmEnableReg &reg);
    bool writeRtcControl(const RtcControlReg &reg);
    bool writeMissionControl(const MissionControlReg &reg);
    bool writeInterval(int seconds, bool secondsSampling);
    bool writeStartDelay(int seconds);
    bool writePasswords();
    bool passwordsStaged() const;
    void passwordsAfterStart();

    QDateTime readStamp;
    QVector<uchar> image;
    QString chipFamily;
    QString chipModel;
    QString makerFamily;
    QString makerModel;
    QDateTime clock;
    loggerclock::StagedClock clockToSet;
    QStringList samplingModeNames;
    bool secondsSetting = false;
    TemperatureAlarmEnableReg temperatureAlarmEnable;
    HumidityAlarmEnableReg humidityAlarmEnable;
    RtcControlReg rtcControl;
    MissionControlReg missionControl;
    AlarmStatusReg alarmStatus;
    GeneralStatusReg generalStatus;
    QString stateText;
    QDateTime missionStamp;
    QStringList temperatureResolutionNames;
    bool temperature16Setting = false;
    Range temperatureRange8;
    Range temperatureRange16;
    double temperatureNow = 0.0;
    Alarms temperatureAlarmsRead;
    Alarms temperatureAlarmsToSet;
    QStringList humidityResolutionNames;
    bool hasHumiditySensor = true;
    bool humidity16Setting = false;
    Range humidityRange8;
    Range humidityRange16;
    double humidityNow = 0.0;
    Alarms humidityAlarmsRead;
    Alarms humidityAlarmsToSet;
    QStringList loggingModeNames;
    LoggingMode loggingModeSetting = LoggingTemperatureOnly;
    bool overflow = false;
    int missionSamples = 0;
    int totalSamples = 0;
    int intervalRead = 60;
    int intervalToSet = 60;
    int startDelayRead = 0;
    int startDelayToSet = 0;
    bool rolloverToSet = false;
    QDateTime firstSampleTime;
    QDateTime lastSampleTime;
    bool humidityCalibration = false;
    bool temperatureCalibration = false;
    int calibrationReference = 0;
    double calibrationFloor = -200.0;
    QVector<ChartData> charts;
    QString commentText;
    bool passwordEnabled = false;
    ByteVector newReadPassword;
    ByteVector newFullPassword;
    // Never owning: null (the blank password), blankPassword, the session password of the
    // settings or one of the two staged passwords.
    const uchar *readPasswordInUse = nullptr;
    const uchar *fullPasswordInUse = nullptr;
};
