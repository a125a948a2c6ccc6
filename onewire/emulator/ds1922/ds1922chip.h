#pragma once

#include "onewire/emulator/chipsupport/chipprofile.h"
#include "onewire/emulator/chipsupport/chiprtc.h"
#include "onewire/emulator/chipsupport/chiptrace.h"
#include "onewire/emulator/chipsupport/scratchpad.h"
#include "onewire/emulator/device.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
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
// Time comes from vl::Clock::instance(); clock and mission are computed lazily on every access,
// one step per wake-up, so a virtual clock advanced by weeks stays fast. Each conversion keeps
// the chip busy (600 ms, DS1923 666 ms): every byte it sends reads 0xFF and copy, clear, start,
// stop and convert fail. A conversion while the oscillator is off hangs the chip for good.
class Ds1922Chip : public RomDevice
{
public:
    // Behaviour the chip's documentation leaves open; the emulator does what our driver expects.
    // The same tags appear in the chip trace where a choice applies.
    // ASSUMED(U6): the start delay counts down in 60 s steps from the start command; with delay 0
    //              the first wake-up is the start itself.
    static constexpr const char *AssumedU6 = "ASSUMED(U6) delay counts down in 60 s steps from the start command";
    // ASSUMED(U7): a copy into the register pages 0x200-0x23F during a mission is refused
    //              (alternating answer absent: FF loop), nothing is copied.
    static constexpr const char *AssumedU7 = "ASSUMED(U7) copy into the locked register pages refused, nothing copied";
    // ASSUMED(U8): clear memory keeps the rate and clears the battery-on-reset flag.
    static constexpr const char *AssumedU8 = "ASSUMED(U8) clear memory keeps the rate, clears BOR";
    // ASSUMED(U9): before any conversion 0x20C-0x20F hold 20 7F 9F 79 (a fresh DS1923's
    //              values, for every model); the calibration page holds the datasheet's example
    //              (Tr2 -10.1297, Tc2 -10.0625, Tr3 24.6483, Tc3 24.5 °C as DS1922L codes, the
    //              same words for every model; DS1923 humidity 20/17.65, 60/56.41, 90/89.57 %RH).
    static constexpr const char *AssumedU9 = "ASSUMED(U9) fresh conversion registers and datasheet example calibration";
    // ASSUMED(U10): a start while the oscillator is off sets MIP and takes no sample; a
    //               conversion with the oscillator off hangs the chip.
    static constexpr const char *AssumedU10 = "ASSUMED(U10) mission started with the oscillator off: no samples";
    // Choices of this emulator where the datasheets are silent:
    // ASSUMED(E1): with start upon alarm the alarm sample is entry 0 and counts in the mission
    //              counter (the DS2422 and DS1923 texts differ).
    static constexpr const char *AssumedE1 = "ASSUMED(E1) start-upon-alarm: the alarm sample is entry 0 and counted";
    // ASSUMED(E2): a start with rate 0 is refused.
    static constexpr const char *AssumedE2 = "ASSUMED(E2) start with rate 0 refused";
    // ASSUMED(E3): start upon alarm without temperature logging is ignored (logging starts
    //              after the delay).
    static constexpr const char *AssumedE3 = "ASSUMED(E3) start-upon-alarm without temperature logging ignored";
    // Disagreements between the chip's documentation and our driver, as switches:
    // D1 (fullPageCopy, on): a copy needs ending offset 0x1F; off: ASSUMED(D1) partial copies.
    // D2 (copyAnswerPhase, 0x55): the byte pattern after a good copy (0xAA: datasheet literal).
    // D3 (passwordsTogether, on): a copy touching 0x227 must also cover 0x228-0x237.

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
        QDateTime rtcTime() const; // the chip clock's fields, Qt::UTC spec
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

    // Profiles.
    void setTemperature(double celsius);                     // constant
    void setHumidity(double rh);                             // constant
    void setProfile(const QVector<ProfilePoint> &points);    // saved with the state
    void setTemperatureProfile(std::function<double(qint64)> fn); // not saved
    void setHumidityProfile(std::function<double(qint64)> fn);    // not saved
    double temperatureAt(qint64 msecs) const;
    double humidityAt(qint64 msecs) const;

    // The chip clock as fields in a Qt::UTC date-time (years 2000-2199); setRtc does not start
    // the oscillator.
    void setRtc(const QDateTime &fields, bool twelveHour = false);
    QDateTime rtc();
    bool twelveHourMode() const { return m_hour12; }
    bool oscillatorRunning() const { return m_clock.running(); }
    void setOscillatorRunning(bool on); // as a write of EOSC (0x212 bit 0)

    // Switches of the disagreements D1-D3.
    void setFullPageCopy(bool on) { m_fullPageCopy = on; }
    bool fullPageCopy() const { return m_fullPageCopy; }
    void setCopyAnswerPhase(uint8_t pattern) { m_answerPhase = pattern; }
    uint8_t copyAnswerPhase() const { return m_answerPhase; }
    void setPasswordsTogether(bool on) { m_passwordsTogether = on; }
    bool passwordsTogether() const { return m_passwordsTogether; }

    // Passwords as if written (checking on iff enabled: 0x227 = 0xAA); 8 bytes each.
    void setPasswords(const QByteArray &read, const QByteArray &full, bool enabled);

    // Inspection and set-up for tests.
    uint8_t peek(int address);             // what a read would give now (busy ignored)
    void poke(int address, uint8_t value); // stored byte, no rules (not the RTC)
    QByteArray memory(int address, int count);
    QByteArray scratchpad() const;
    uint16_t targetAddress() const { return m_scratchpad.targetAddress(); }
    uint8_t endingOffsetStatus() const { return m_scratchpad.endingOffsetStatus(); }
    bool missionRunning();
    bool waitingForAlarm();
    qint64 missionSamples();                // entries of this mission, not wrapped at 2^24
    const QVector<LoggedSample> &samples(); // this (or the last) mission, oldest first
    qint64 nextWakeMsecs();                 // vl::Clock time of the next wake-up, -1 if none
    bool busy();
    void setConversionBusy(bool on) { m_busyEnabled = on; } // off: conversions never collide
    bool hung() const { return m_hung; }
    const QStringList &trace() const { return m_trace.lines(); }
    void clearTrace() { m_trace.clear(); }
    void catchUp();

    // Function layer.
    void functionBegin() override;
    uint8_t functionTx() override;
    void functionRx(uint8_t line) override;
    void functionReset() override;
    bool supportsResume() const override { return true; }

    QJsonObject saveState() const override;
    bool loadState(const QJsonObject &state);

private:
    enum class Phase { Idle, Command, WriteScratch, WriteScratchCrc, ReadScratch, CopyAuth,
                       CopyPassword, CopyDone, ReadAddress, ReadPassword, ReadMemory,
                       CommandPassword, CommandDummy, Ones };
    struct Conversion
    {
        uint16_t temperature = 0;
        uint16_t humidity = 0;
    };

    qint64 now() const;
    void catchUp(qint64 host);
    qint64 rtcLinear(qint64 host) const;
    qint64 hostOfRtc(qint64 rtc) const;
    bool isBusy(qint64 host) const;
    uint8_t readByte(int address, qint64 host);
    std::array<uint8_t, 6> rtcBytes(qint64 linear) const;
    void setRtcFields(const QDateTime &fields, bool twelveHour, qint64 host);
    void writeRtcBytes(const std::array<int, 6> &written, qint64 host);
    void setOscillator(bool run, qint64 host);
    void note(const QString &line);
    void silence(const QString &why);
    void refuse(const QString &why);

    void command(uint8_t cmd, qint64 host);
    bool passwordAccepted(bool readAllowed) const;
    void finishCopy(qint64 host);
    void applyCopy(int base, int first, int last, qint64 host);
    void runCommand(qint64 host);
    void clearMemory(qint64 host);
    void startMission(qint64 host);
    void stopMission();
    void forcedConversion(qint64 host);
    Conversion convert(qint64 host, bool temperature, bool humidity, qint64 salt);
    bool temperatureAlarm(uint16_t raw16, bool setFlags);
    bool humidityAlarm(uint16_t raw16, bool setFlags);
    void logEntry(qint64 rtc);
    void waitingWake(qint64 rtc);
    void finishExchange();
    void initFresh();

    uint32_t u24(int address) const;
    void setU24(int address, uint32_t value);

    Model m_model;
    std::array<uint8_t, 0x3000> m_mem{};
    std::array<uint8_t, 16> m_passwords{}; // read, then full
    Scratchpad m_scratchpad;
    bool m_fullPageCopy = true;
    uint8_t m_answerPhase = 0x55;
    bool m_passwordsTogether = true;
    bool m_hung = false;

    // While m_rtcRaw the bytes at 0x200-0x205 are shown as stored (a fresh chip's zeros).
    ChipRtc m_clock{false};
    bool m_rtcRaw = true;
    bool m_hour12 = false;

    // Mission (fixed at the start: the registers are locked while it runs).
    qint64 m_startRtc = 0;
    qint64 m_delayMinutes = 0;
    qint64 m_rateMs = 0;
    qint64 m_firstWakeRtc = 0;
    qint64 m_logStartRtc = 0;
    qint64 m_wakes = 0;      // wake-ups while waiting for an alarm
    qint64 m_samplesDone = 0;
    bool m_full = false;
    bool m_logT = false;
    bool m_logH = false;
    bool m_t16 = false;
    bool m_h16 = false;
    bool m_rollover = false;
    int m_capacity = 0;
    int m_humidityStart = 0;
    qint64 m_lastConversionHost = 0;
    bool m_hasConversion = false;
    bool m_busyEnabled = true;

    // Function layer.
    Phase m_phase = Phase::Idle;
    int m_step = 0;
    uint8_t m_pendingCommand = 0;
    uint16_t m_crc = 0;
    uint8_t m_txTrue = 0xFF;
    QByteArray m_txQueue;
    int m_txPos = 0;
    qint64 m_readAddress = 0;
    bool m_notedSnapshot = false;
    std::array<uint8_t, 3> m_copyAuth{};
    std::array<uint8_t, 8> m_password{};

    ChipProfile m_profile{true};

    QVector<LoggedSample> m_samples;
    ChipTrace m_trace;
};

} // namespace emu
} // namespace onewire
