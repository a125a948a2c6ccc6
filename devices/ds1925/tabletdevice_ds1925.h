#pragma once

#include "devices/loggerclock.h"
#include "devices/tabletdevice.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Driver of the DS1925L Thermochron logger (family 0x53).
//
// The code is split by concern: tabletdevice_ds1925_memory.cpp holds the wire protocol (the
// extended command frame powered through the strong pull-up, page reads, the scratchpad
// write, clear, start and stop, the incremental reader), tabletdevice_ds1925.cpp
// identification and decoding of the memory image, tabletdevice_ds1925_mission.cpp the
// staged mission settings and everything that writes to the logger.
//
// Logger times are QDateTime values with the Qt::UTC spec carrying the logger's own wall
// clock fields; the chip counts seconds of that wall clock, so adding seconds never crosses
// a daylight-saving change.
class TabletDevice_DS1925 : public TabletDevice
{
    // The same translation context as the interface's, declared again so that lupdate files
    // this class's texts under it too.
    Q_DECLARE_TR_FUNCTIONS(QObject)

public:
    static constexpr int kPageSize = 32;
    static constexpr int kGeneralSize = 0x200;
    static constexpr int kCommentAddress = 0x080;
    static constexpr int kRegisterAddress = 0x200;
    static constexpr int kRegisterSize = 64;
    static constexpr int kRegisterEnd = kRegisterAddress + kRegisterSize; // 576
    static constexpr int kFrontEnd = 0x2A0;       // the 21 pages read from address 0
    static constexpr int kLogAddress = 0x1000;
    static constexpr int kLogBytes = 125440;
    static constexpr int kMaxImageSize = kLogAddress + kLogBytes; // 129536
    static constexpr int kCapacity8 = kLogBytes;
    static constexpr int kCapacity16 = kLogBytes / 2;
    static constexpr int kCommentMaxLength = 31;
    static constexpr uchar kConfigDS1925L = 0xA0;

    struct AlarmEnableReg // 0x210
    {
        bool high = false; // bit 1
        bool low = false;  // bit 0
        void fromByte(uchar b);
        uchar toByte() const;
    };
    struct RtcControlReg // 0x212
    {
        bool secondsSampling = false; // bit 1
        bool oscillatorOn = true;     // bit 0
        void fromByte(uchar b);
        uchar toByte() const;
    };
    struct MissionControlReg // 0x213
    {
        bool startOnAlarm = false;   // bit 5
        bool temperature16 = false;  // bit 2
        bool logTemperature = false; // bit 0
        void fromByte(uchar b);
        uchar toByte() const; // over 0xC0
    };
    struct AlarmStatusReg // 0x214
    {
        bool batteryReset = false;    // bit 7
        bool temperatureHigh = false; // bit 1
        bool temperatureLow = false;  // bit 0
        void fromByte(uchar b);
    };
    struct GeneralStatusReg // 0x215
    {
        bool waitingForAlarm = false; // bit 4
        bool memoryCleared = false;   // bit 3
        bool missionRunning = false;  // bit 1
        void fromByte(uchar b);
    };

    TabletDevice_DS1925(const QVector<short> &rom, TabletSession *session);
    // From a stored memory image (copied, cut to the largest image); decoded when it is a
    // complete DS1925L image, unidentified otherwise.
    TabletDevice_DS1925(const QVector<short> &rom, const QVector<uchar> &image);
    ~TabletDevice_DS1925() override;

    static TabletDevice *create(const QVector<short> &rom, TabletSession *session);
    static TabletDevice *createFromData(const QVector<short> &rom, QVector<uchar> &image);

    static double rawToCelsius8(int raw);
    static int celsiusToRaw8(double celsius);
    static double rawToCelsius16(int raw);
    static int celsiusToRaw16(double celsius);

    // Four bytes of the clock or the mission stamp (LE seconds; FF x 4 = none; a count of
    // 946684800 or less counts from 2000, a larger one from 1970) as a wall time.
    static QDateTime decodeDeviceTime(const uchar *four);
    // Seconds from 1970-01-01 00:00:00 of the wall fields (0 before that), LE.
    static void encodeDeviceTime(const QDateTime &t, uchar *four);
    // Size a complete image must reach, from the mission counter and resolution in image.
    static int requiredImageSize(const QVector<uchar> &image);
    int requiredImageSize() const;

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

    // Mission log facts.
    bool hasLogInfo() const override;
    bool isOverflow() const override;
    int capacity() const override;
    int capacityForSettings() const override;
    int missionSampleCount() const override;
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

    // Comment, passwords, battery.
    bool hasComment() const override;
    int commentMaxLength() const override;
    QString comment() const override;
    QString setComment(const QString &text) override;
    bool hasPassword() const override;
    bool isPasswordEnabled() const override;
    bool isReadProtected() const override;
    void setPasswords(const QString &readPassword, const QString &fullPassword) override;
    bool hasBatteryVoltage() const override;
    double batteryVoltage(QString *error) override;
    bool isSnapshot() const override;

    // Memory and commands. Every command but the scratchpad ones is one extended frame.
    bool readMemory(int address, int count, ByteVector *out);
    bool readMemoryRetry(int address, int count, ByteVector *out);
    bool writeMemory(int address, const ByteVector &data);
    // Writes data (within one page) from address to the end of its page, the rest of the
    // page as the logger holds it, and counts an attempt only when a read of the page shows
    // the bytes in memory; up to 8 attempts. confirmPassword, when given, is the read
    // password tried first for that read (the passwords the write itself brings in).
    bool writeMemoryRetry(int address, const ByteVector &data,
                          const uchar *confirmPassword = nullptr);
    bool wipeScratchpad();
    bool eraseCommand(bool missionMemory);
    bool missionCommand(bool start);
    bool strongPullupWait(int ms);

private:
    // Tests reach the image and the register records through an accessor of their own.
    friend struct Ds1925TestAccess;

    bool sendFrame(const ByteVector &body);
    bool resultFrame(const ByteVector &body, int waitMs);
    bool startPageStream(int address);
    bool readNextPage();
    bool powerPage();
    static bool memoryHolds(int address, const ByteVector &written, const ByteVector &stored);
    bool readRegistersBack();
    bool stopConfirmed();
    // Writes the password block, then wipes the scratchpad: true when both went through.
    // *taken tells whether the logger confirmed the block, whatever the wipe did.
    bool writePasswords(bool *taken);
    bool writeRtcControl(bool hibernate);

    bool identifyModel();
    bool setupModel(uchar code);
    void decodeRegisters();
    void decodeRegisterBlock(const ByteVector &block);
    void decodeLog();
    void decodeSamples(int count, bool sixteenBit, const Range &r, QVector<double> &values) const;
    bool readPages(int address, int count, ByteVector *out, const uchar *password);
    void appendPassword(ByteVector &body, const uchar *pointer) const;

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
    AlarmEnableReg alarmEnable;
    RtcControlReg rtcControl;
    MissionControlReg missionControl;
    AlarmStatusReg alarmStatus;
    GeneralStatusReg generalStatus;
    QString statusText;
    QDateTime missionStamp;
    QStringList resolutionNames;
    bool highResolutionSetting = false;
    Range range8;
    Range range16;
    double temperatureNow = 0.0;
    Alarms alarmsRead;
    Alarms alarmsSetting;
    bool overflow = false;
    int missionSamples = 0;
    int totalSamples = 0;
    int intervalRead = 60;
    int intervalToSet = 60;
    int startDelayRead = 0;
    int startDelayToSet = 0;
    QDateTime firstSampleTime;
    QDateTime lastSampleTime;
    QVector<ChartData> charts;
    QString commentText;
    bool passwordEnabled = false;
    // Staged passwords: empty until setPasswords, then 8 bytes each.
    ByteVector newReadPassword;
    ByteVector newFullPassword;
    // The 8 bytes the frames send; never owned, null sends the blank password.
    const uchar *readPasswordInUse = nullptr;
    const uchar *fullPasswordInUse = nullptr;
};
