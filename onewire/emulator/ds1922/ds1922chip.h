#pragma once

#include "onewire/emulator/chipsupport/bcdclock.h"
#include "onewire/emulator/chipsupport/loggerchip.h"
#include "onewire/emulator/chipsupport/pagereader.h"
#include "onewire/emulator/chipsupport/samplelist.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QVector>
#include <array>
#include <cstdint>
#include <functional>

namespace onewire {
namespace emu {

// An emulated DS1922L/T/E/F or DS1923 (family 0x41) as the datasheets describe it: the memory
// map with the register pages locked during a mission, the scratchpad with its password-guarded
// copy, read memory with CRC, clear memory, start and stop mission, forced conversion, the BCD
// clock with its oscillator bit and the mission engine with its temperature and humidity
// segments. The model is the configuration byte at 0x226; the ROM only carries family 0x41.
//
// Each conversion keeps the chip busy (600 ms, DS1923 666 ms): every byte it sends reads 0xFF
// and copy, clear, start, stop and convert fail. A conversion while the oscillator is off hangs
// the chip for good. A catch-up over any number of missed wake-ups takes time in proportion to
// the profile's points, not to the wake-ups: a run of equal readings is taken at once.
//
// Where the datasheets leave the chip's behaviour open the emulator does what our driver
// expects; the trace marks each such choice with ASSUMED(name):
// - delay from start: the start delay counts down in 60 s steps from the start command, and
//   with delay 0 the first wake-up is the start itself. The datasheets do not say whether the
//   countdown keeps to minute boundaries; our driver expects the first sample delay minutes
//   after the start.
// - locked copy: a copy into the register pages 0x200-0x23F during a mission is refused (no
//   alternating answer: 1s) and copies nothing. The datasheets make the pages read-only in a
//   mission without saying how a copy answers; our driver stops a mission before writing.
// - clear keeps rate: clear memory keeps the rate and clears the battery-on-reset flag. The
//   family's texts differ on the rate; our driver writes the rate after the clear anyway.
// - fresh registers: before any conversion 0x20C-0x20F hold 20 7F 9F 79 (a fresh DS1923's
//   values, for every model), and the calibration page holds the datasheet's example (Tr2
//   -10.1297, Tc2 -10.0625, Tr3 24.6483, Tc3 24.5 °C as DS1922L codes, the same words for every
//   model; DS1923 humidity 20/17.65, 60/56.41, 90/89.57 %RH). Real units carry their own
//   calibration, which no document lists.
// - start without oscillator: a start while the oscillator is off sets MIP and takes no sample,
//   and a conversion with the oscillator off hangs the chip. The datasheets only say that such
//   a conversion leaves the chip unrecoverable; our driver turns the oscillator on first.
// - samples after an alarm start: with start upon alarm, the sample that alarms is entry 0 of
//   the log, its time the stamp, and the mission counter does not count it, as the datasheets
//   say. Where the later samples go they do not say; the emulator puts them at entries 1, 2, ...
//   one rate apart, so the log holds the counter + 1 entries.
// - rate 0 refused: a start with rate 0 is refused. The datasheets call the rate invalid without
//   saying what a start does with it.
// - alarm start without temperature: start upon alarm without temperature logging is ignored,
//   logging starts after the delay. Start upon alarm needs temperature logging, and the
//   datasheets do not say what the chip does without it.
// - partial copy: with the switch fullPageCopy off, a copy ending before the page end is
//   accepted, as our driver writes single registers.
//
// Switches where the datasheets and our driver disagree (the emulator's default first):
// - fullPageCopy (on): a copy needs the ending offset 0x1F, as the DS1922L/T datasheet says;
//   our driver's copies of part of a page then fail.
// - copyAnswerPhase (0x55): the pattern after a good copy; 0x55 is one busy bit before the
//   alternating bits, as the vendor's code accepts it; 0xAA is the datasheet's literal answer.
// - passwordsTogether (on): a copy touching the password control 0x227 must also cover both
//   passwords 0x228-0x237, as the datasheets require them to be written at the same time.
class Ds1922Chip : public LoggerChip
{
public:
    enum class Model { DS1922L, DS1922T, DS1922E, DS1922F, DS1923 };

    // Profile point: vl::Clock milliseconds since the epoch, °C and %RH; linear between points,
    // constant before the first and after the last.
    using ProfilePoint = ClimatePoint;

    // One entry of the current (or last) mission as the chip logged it.
    struct LoggedSample
    {
        qint64 index = 0;          // 0 = first entry of the mission
        qint64 msecs = 0;          // vl::Clock time of the conversion
        qint64 rtcMsecs = 0;       // chip clock, milliseconds since 2000-01-01 00:00:00
        bool hasTemperature = false;
        bool hasHumidity = false;
        uint16_t temperature = 0;  // 16-bit code (TRH << 8 | TRL), also in 8-bit missions
        uint16_t humidity = 0;     // 16-bit code (HRH << 8 | HRL)
        double celsius = 0.0;      // the code converted back
        double rh = 0.0;           // uncorrected %RH of the code
        QDateTime rtcTime() const; // the chip clock's fields as a Qt::UTC date-time
    };

    Ds1922Chip(const Rom &rom, Model model);

    // Family 0x41, serial LSB first, CRC-8 computed.
    static Rom makeRom(quint64 serial = 0x0000012345678ULL);
    // Maker for the bus description file: "model" DS1922L/T/E/F or DS1923, optional "rom"
    // (family 41), and the keys saveState() writes ("clock": {"time": ISO, "running": bool}
    // by hand).
    static Ds1922Chip *create(const QJsonObject &description, QString *error);
    static QString modelName(Model model);
    static bool modelFromName(const QString &name, Model *model);
    static uint8_t configCode(Model model); // 0x40 L, 0x60 T, 0x80 E, 0xC0 F, 0x20 DS1923
    static int temperatureOffset(Model model); // k of °C = TRH/2 + k + TRL/512
    static bool hasHumiditySensor(Model model) { return model == Model::DS1923; }
    static int conversionMs(Model model);
    // 16-bit temperature code (TRL bits 4-0 zero), quantised to 1/16 °C; 0x0000 cold, 0xFFE0 hot.
    static uint16_t celsiusToRaw(Model model, double celsius);
    static double rawToCelsius(Model model, uint16_t raw16);
    // 16-bit humidity code with a zero low nibble: ADVAL = %RH * 0.0307 + 0.958 as a 12-bit value.
    static uint16_t humidityToRaw(double rh);
    static double rawToHumidity(uint16_t raw16); // (IVAL * 5.02 / 4096 - 0.958) / 0.0307
    static double raw8ToHumidity(uint8_t hrh);   // (HRH * 5.02 / 256 - 0.958) / 0.0307
    // Samples per channel and the humidity segment's start for the logging bits.
    static int capacity(bool temperature, bool humidity, bool temperature16, bool humidity16);
    static int humiditySegment(bool temperature, bool humidity, bool temperature16, bool humidity16);

    Model chipModel() const { return m_model; }

    // Profiles (points with %RH, saved with the state; functions are not saved).
    void setProfile(const QVector<ProfilePoint> &points) { setClimateProfile(points); }
    using LoggerChip::humidityAt;
    using LoggerChip::setHumidity;
    using LoggerChip::setHumidityProfile;
    using LoggerChip::setTemperatureProfile;

    // setRtc does not start the oscillator.
    bool twelveHourMode() const { return m_bcd.twelveHour(); }
    void setOscillatorRunning(bool on); // as a write of EOSC (0x212 bit 0)

    void setFullPageCopy(bool on) { m_fullPageCopy = on; }
    bool fullPageCopy() const { return m_fullPageCopy; }
    void setCopyAnswerPhase(uint8_t pattern) { m_answerPhase = pattern; }
    uint8_t copyAnswerPhase() const { return m_answerPhase; }
    void setPasswordsTogether(bool on) { m_passwordsTogether = on; }
    bool passwordsTogether() const { return m_passwordsTogether; }

    // Passwords as if written (checking on iff enabled: 0x227 = 0xAA); 8 bytes each.
    void setPasswords(const QByteArray &read, const QByteArray &full, bool enabled);

    bool waitingForAlarm();
    // The latest entries of this (or the last) mission, oldest first (at most
    // SampleList::kLimit of them).
    const QVector<LoggedSample> &samples();
    qint64 nextWakeMsecs();                 // vl::Clock time of the next wake-up, -1 if none

private:
    enum class Phase { CopyAuth, CopyPassword, CopyDone, ReadAddress, ReadPassword, ReadMemory,
                       CommandPassword, CommandDummy };
    struct Conversion
    {
        uint16_t temperature = 0;
        uint16_t humidity = 0;
    };

    // Memory map and clock.
    uint8_t readByte(qint64 address, qint64 host) override;
    void applyCopy(int base, int first, int last, qint64 host);
    void setClockFields(const QDateTime &fields, bool twelveHour, qint64 host) override;
    void writeRtcBytes(const std::array<int, 7> &written, qint64 host);
    void setOscillator(bool run, qint64 host);
    void initFresh();

    // Commands.
    void exchangeBegins() override { m_notedSnapshot = false; }
    bool command(uint8_t cmd, qint64 host) override;
    void receive(uint8_t line, qint64 host) override;
    uint8_t transmit(qint64 host) override;
    void silence(const QString &why);
    void refuse(const QString &why);
    bool passwordAccepted(bool readAllowed) const;
    void finishCopy(qint64 host);
    void runCommand(qint64 host);
    void clearMemory();
    void startMission(qint64 host);
    void stopMission();
    void forcedConversion(qint64 host);

    // Conversions and the mission engine.
    Conversion convert(qint64 host, bool temperature, bool humidity, qint64 salt);
    void storeLatest(const Conversion &c, bool temperature, bool humidity);
    bool alarm(uint16_t raw16, int thresholds, int enable, uint8_t lowFlag, uint8_t highFlag, bool setFlags);
    bool temperatureAlarm(uint16_t raw16, bool setFlags);
    bool humidityAlarm(uint16_t raw16, bool setFlags);
    void advanceTo(qint64 host) override;
    void waitRuns(qint64 linear);
    void waitingWake(qint64 rtc);
    void logRuns(qint64 linear);
    void entryRun(qint64 rtc, qint64 count, qint64 end, qint64 keepFrom);

    void saveChip(QJsonObject &state, QJsonObject &clock, QJsonObject &mission) const override;
    bool loadChip(const QJsonObject &state, const QJsonObject &clock, const QJsonObject &mission,
                  qint64 host) override;

    Model m_model;
    std::array<uint8_t, 16> m_passwords{}; // read, then full
    bool m_fullPageCopy = true;
    uint8_t m_answerPhase = 0x55;
    bool m_passwordsTogether = true;

    // While m_rtcRaw the bytes at 0x200-0x205 are shown as stored (a fresh chip's zeros).
    bool m_rtcRaw = true;
    BcdClock m_bcd{false};

    // Mission (fixed at the start: the registers are locked while it runs).
    qint64 m_startRtc = 0;
    qint64 m_delayMinutes = 0;
    qint64 m_rateMs = 0;
    qint64 m_firstWakeRtc = 0;
    qint64 m_logStartRtc = 0;
    qint64 m_wakes = 0;      // wake-ups while waiting for an alarm
    bool m_full = false;
    bool m_alarmStart = false; // logging began at a temperature alarm
    bool m_logT = false;
    bool m_logH = false;
    bool m_t16 = false;
    bool m_h16 = false;
    bool m_rollover = false;
    int m_capacity = 0;
    int m_humidityStart = 0;

    // Function layer.
    Phase m_phase = Phase::CopyAuth;
    int m_step = 0;
    uint8_t m_pendingCommand = 0;
    PageReader m_reader;
    bool m_notedSnapshot = false;
    std::array<uint8_t, 3> m_copyAuth{};
    std::array<uint8_t, 8> m_password{};

    SampleList<LoggedSample> m_samples;
};

} // namespace emu
} // namespace onewire
