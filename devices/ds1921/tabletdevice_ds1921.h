#pragma once

#include "devices/loggerclock.h"
#include "devices/tabletdevice.h"

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVector>

#include <cstdint>

// Driver of the DS1921G, DS1921H and DS1921Z Thermochron loggers (family 0x21).
//
// The code is split by concern: tabletdevice_ds1921_memory.cpp holds the wire protocol
// (memory map, read/write/clear commands, the incremental reader), tabletdevice_ds1921.cpp
// identification and decoding of the memory image, tabletdevice_ds1921_mission.cpp the
// staged mission settings and everything that writes to the logger.
//
// Logger times are QDateTime values with the Qt::UTC spec carrying the logger's own clock
// fields, so adding seconds never crosses a daylight-saving change.
class TabletDevice_DS1921 : public TabletDevice
{
    // The same translation context as the interface's, declared again so that lupdate files
    // this class's texts under it too.
    Q_DECLARE_TR_FUNCTIONS(QObject)

public:
    static constexpr int kImageSize = 0x2000;
    static constexpr int kPageSize = 32;
    static constexpr int kLogAddress = 0x1000;
    static constexpr int kLogSize = 2048;
    static constexpr int kCommentAddress = 0x080;
    static constexpr int kRegisterPage = 0x200;
    static constexpr int kLowAlarmAddress = 0x220;
    static constexpr int kHighAlarmAddress = 0x250;
    static constexpr int kHistogramAddress = 0x800;
    static constexpr int kHistogramBins = 64;
    static constexpr int kCommentMaxLength = 31;
    static constexpr int kMaxIntervalSeconds = 15300;
    static constexpr int kMaxStartDelaySeconds = 3931980;

    // Control register 0x20E.
    struct ControlReg
    {
        bool oscillatorOn = true;       // bit 7 inverted (EOSC)
        bool memoryClearEnable = false; // bit 6
        bool missionDisable = false;    // bit 4
        bool rollover = false;          // bit 3
        bool bit2 = false;
        bool bit1 = false;
        bool bit0 = false;

        void fromByte(uchar b);
        uchar toByte() const;
    };

    // Status register 0x214.
    struct StatusReg
    {
        bool notBit7 = true;            // bit 7 inverted
        bool memoryCleared = false;     // bit 6
        bool missionInProgress = false; // bit 5
        bool bit4 = false;
        bool lowAlarm = false;          // bit 2
        bool highAlarm = false;         // bit 1
        bool bit0 = false;

        void fromByte(uchar b);
        uchar toByte() const;
    };

    TabletDevice_DS1921(const QVector<short> &rom, TabletSession *session);
    // From a stored memory image (copied, cut to 8192 bytes); decoded when it holds at
    // least 8192 bytes, unidentified otherwise.
    TabletDevice_DS1921(const QVector<short> &rom, const QVector<uchar> &image);
    ~TabletDevice_DS1921() override;

    static TabletDevice *create(const QVector<short> &rom, TabletSession *session);
    // An object from a stored memory image, which it takes over (the caller's vector is
    // left empty); null, the caller's vector untouched, when the image gives no known model.
    static TabletDevice *createFromData(const QVector<short> &rom, QVector<uchar> &image);

    // Variant conversions between raw codes and °C.
    static double rawToCelsiusZ(int raw);
    static int celsiusToRawZ(double celsius);
    static double rawToCelsiusH(int raw);
    static int celsiusToRawH(double celsius);
    static double rawToCelsiusG(int raw);
    static int celsiusToRawG(double celsius);

    // Hour byte of the clock and the mission stamp (12- and 24-hour forms) to 0..23.
    static int decodeHour(uchar h);
    // The seven BCD bytes of the clock (seconds first, the day of the week skipped); invalid
    // for an impossible date or time.
    static QDateTime decodeClock(const uchar *bytes);
    // The five BCD bytes of the mission stamp (minutes first; the stamp has no seconds).
    static QDateTime decodeStamp(const uchar *bytes);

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
    QString missionStateText() const override;
    bool isMissionRunning() const override;
    bool startMission() override;
    bool stopMission() override;
    QDateTime missionStart() const override;
    QDateTime missionEnd() const override;

    // Temperature.
    bool hasTemperature() const override;
    bool temperatureInSettings() const override;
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

    // Series, histogram, alarm log.
    bool hasCharts() const override;
    QDateTime chartStart() const override;
    int chartInterval() const override;
    int chartCount() const override;
    const ChartData *chart(int index) const override;
    bool hasHistogram() const override;
    QString histogramName() const override;
    int histogramKind() const override;
    const QVector<double> *histogramBins() const override;
    const QVector<QPair<double, double>> *histogramRanges() const override;
    bool hasAlarmLog() const override;
    const QVector<QVector<QString>> *alarmLog() const override;

    // Comment.
    bool hasComment() const override;
    int commentMaxLength() const override;
    QString comment() const override;
    QString setComment(const QString &text) override;

    // Memory and commands.
    bool readMemory(int address, int count, ByteVector *out);
    bool readMemoryRetry(int address, int count, ByteVector *out);
    bool writeMemory(int address, const ByteVector &data);
    // writeMemory up to 8 times; unless confirm is false, each attempt also reads the page
    // back and only counts when the bytes are in memory.
    bool writeMemoryRetry(int address, const ByteVector &data, bool confirm = true);
    bool clearMemory();

private:
    // Tests reach the register flags through an accessor of their own.
    friend struct Ds1921TestAccess;

    bool openRead(bool fullSelect, int address, uint16_t *crc);
    bool placeNextPage();
    void finishImage();
    static bool memoryHolds(int address, const ByteVector &written, const ByteVector &stored);

    void setupModel();
    bool identifyModel();
    void decodeRegisters();
    void clearLog();
    void decodeLog();
    void decodeAlarms();
    uchar imageByte(int address) const;
    QVector<QPair<QDateTime, QDateTime>> episodes(int address) const;

    bool writeClock(const QDateTime &t);
    bool writeAlarms(const Alarms &a);
    bool writeInterval(int seconds);
    bool writeStartDelay(int seconds);
    bool writeControl(const ControlReg &flags);
    bool writeStatus(const StatusReg &flags);
    bool haltMission();
    bool readRegistersBack();

    QDateTime readStamp;
    QVector<uchar> image;
    QString chipFamily;
    QString chipModel;
    QString makerFamily;
    QString makerModel;
    QDateTime clock;
    loggerclock::StagedClock clockToSet;
    ControlReg control;
    StatusReg status;
    QString stateText;
    QDateTime missionStamp;
    Range range;
    double temperatureNow = 0.0;
    Alarms thresholds;
    Alarms thresholdsToSet;
    bool overflowed = false;
    int missionSamples = 0;
    int totalSamples = 0;
    int intervalRead = 60;
    int intervalToSet = 60;
    int delayRead = 0;
    int delayToSet = 0;
    bool rolloverToSet = false;
    QDateTime firstSampleTime;
    QDateTime lastSampleTime;
    QVector<ChartData> charts;
    QVector<double> bins;
    QVector<QPair<double, double>> binRanges;
    QVector<QPair<QDateTime, QDateTime>> lowEpisodes;
    QVector<QPair<QDateTime, QDateTime>> highEpisodes;
    QVector<QVector<QString>> alarmTable;
    QString commentText;
};
