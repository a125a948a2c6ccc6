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

// An emulated DS1921G/H/Z Thermochron (family 0x21) as its datasheet describes it: the
// memory map and its access rules, the scratchpad with its copy authorization, read memory
// with CRC, clear memory, convert, the BCD real-time clock and the mission engine.
//
// Time comes from vl::Clock::instance(). The clock and the mission are computed lazily from
// the elapsed time on every access, so a virtual clock advanced by weeks costs one step per
// sample, not per second. Conversions (mission samples and Convert 0x44) begin exactly on the
// RTC minute boundary and keep the chip busy for 90 ms (G) or 360 ms (H, Z); while busy every
// byte the chip sends reads 0xFF and copy, clear and convert fail, as on the real part.
class Ds1921Chip : public RomDevice
{
public:
    // Behaviour the chip's documentation leaves open. The emulator does what our driver
    // expects; the same tags appear in the chip trace where a choice applies.
    // ASSUMED(U1): an alarm entry holds the 0-based index of its episode's first sample (the
    //              mission counter before that sample is counted).
    static constexpr const char *AssumedU1 = "ASSUMED(U1) alarm entry index = first sample of the episode, 0-based";
    // ASSUMED(U2): the start delay drops by one at every RTC minute boundary; the first sample
    //              falls on the (delay + 1)-th boundary after the start.
    static constexpr const char *AssumedU2 = "ASSUMED(U2) delay counts down at RTC minute boundaries, first sample on boundary delay+1";
    // ASSUMED(U3): a write into 0x200-0x213 during a mission ends it (MIP := 0), then every
    //              writable byte of the copy is applied.
    static constexpr const char *AssumedU3 = "ASSUMED(U3) write into 0x200-0x213 during a mission: MIP := 0, then the writable bytes";
    // ASSUMED(U4): a non-zero rate copied while MEMCLR = 0, EM = 1 or the oscillator is not
    //              stable is stored and starts nothing.
    static constexpr const char *AssumedU4 = "ASSUMED(U4) rate stored, no mission start";
    // ASSUMED(U5): histogram bins saturate at 0xFFFF.
    static constexpr const char *AssumedU5 = "ASSUMED(U5) histogram bin saturates at 0xFFFF";

    enum class Variant { G, H, Z };

    // Temperature profile point: vl::Clock milliseconds since the epoch and °C; the profile is
    // linear between points and constant before the first and after the last.
    using ProfilePoint = TemperaturePoint;

    // One sample of the current (or last) mission as the chip logged it.
    struct LoggedSample
    {
        qint64 index = 0;     // 0 = first sample of the mission
        qint64 msecs = 0;     // vl::Clock time of the conversion
        qint64 rtcMsecs = 0;  // chip clock, milliseconds since 2000-01-01 00:00:00 (its fields)
        uint8_t raw = 0;
        double celsius = 0.0; // raw converted back
        QDateTime rtcTime() const; // the chip clock's fields, Qt::UTC spec
    };

    explicit Ds1921Chip(const Rom &rom);

    // A ROM of the variant (family 0x21, the variant key in serial bits 36-47, the low 36 bits
    // of the serial from serial, CRC-8 computed).
    static Rom makeRom(Variant variant, quint64 serial = 0x000123456ULL);
    static Variant variantOf(const Rom &rom);
    // Maker for the bus description file: "model" DS1921G/H/Z, optional "rom" (the model's
    // variant), and the keys saveState() writes.
    static Ds1921Chip *create(const QJsonObject &description, QString *error);
    static QString modelName(Variant variant); // "DS1921G", "DS1921H", "DS1921Z"
    static double rawToCelsius(Variant variant, int raw);
    // Quantised to the variant's raw code and clamped into its range (NaN gives the lowest).
    static int celsiusToRaw(Variant variant, double celsius);
    static int conversionMs(Variant variant);
    Variant variant() const { return m_variant; }

    // Temperature profile.
    void setTemperature(double celsius);                  // constant
    void setProfile(const QVector<ProfilePoint> &points); // saved with the state
    void setProfile(std::function<double(qint64)> fn);    // overrides the points, not saved
    double temperatureAt(qint64 msecs) const;

    // The chip clock as fields in a Qt::UTC date-time (years 2000-2199).
    void setRtc(const QDateTime &fields, bool twelveHour = false);
    QDateTime rtc();
    bool twelveHourMode() const { return m_hour12; }
    bool oscillatorRunning() const { return m_clock.running(); }
    // Sets or clears EOSC as a control write would (a running mission is not affected).
    void setOscillatorRunning(bool on);

    // Inspection and set-up for tests.
    uint8_t peek(int address);              // what a read would give now (busy ignored)
    void poke(int address, uint8_t value);  // stored byte, no rules (the RTC is not stored)
    QByteArray memory(int address, int count);
    QByteArray scratchpad() const;
    uint16_t targetAddress() const { return m_scratchpad.targetAddress(); }
    uint8_t endingOffsetStatus() const { return m_scratchpad.endingOffsetStatus(); }
    bool missionRunning();
    qint64 missionSamples();                 // samples of this mission, not wrapped at 2^24
    const QVector<LoggedSample> &samples();  // this (or the last) mission, oldest first
    qint64 nextSampleMsecs();                // vl::Clock time of the next sample, -1 if none
    qint64 nextMinuteBoundaryMsecs();        // vl::Clock time of the next RTC minute
    bool busy();                             // a conversion is in progress now
    void setConversionBusy(bool on) { m_busyEnabled = on; } // off: conversions never collide
    const QStringList &trace() const { return m_trace.lines(); }
    void clearTrace() { m_trace.clear(); }
    void catchUp(); // brings the clock and the mission up to now

    // Function layer.
    void functionBegin() override;
    uint8_t functionTx() override;
    void functionRx(uint8_t line) override;
    void functionReset() override;

    QJsonObject saveState() const override;
    bool loadState(const QJsonObject &state);

private:
    enum class Phase { Idle, Command, WriteScratch, WriteScratchCrc, ReadScratch, Copy, CopyDone,
                       ReadMemory, Ones };

    qint64 now() const;
    void catchUp(qint64 host);
    qint64 rtcLinear(qint64 host) const;
    qint64 hostOfRtc(qint64 rtc) const;
    bool isBusy(qint64 host) const;
    bool oscillatorStable(qint64 host) const;
    uint8_t readByte(int address, qint64 host);
    std::array<uint8_t, 7> rtcBytes(qint64 linear) const;
    void setRtcFields(const QDateTime &fields, bool twelveHour, qint64 host);
    void writeRtcBytes(const std::array<int, 7> &written, qint64 host);
    void setControl(uint8_t value, qint64 host);
    void note(const QString &line);

    void command(uint8_t cmd, qint64 host);
    void authorizeCopy(qint64 host);
    void applyCopy(int base, int first, int last, qint64 host);
    void startMission(qint64 host);
    void endMission(const QString &why);
    void clearMemory(bool enabled, qint64 host);
    void convert(qint64 host);
    void sample(qint64 rtc);
    void alarmSample(int side, bool out, uint32_t index);
    void checkRtcAlarm(qint64 fromRtc, qint64 toRtc);
    void finishExchange();

    uint32_t u24(int address) const;
    void setU24(int address, uint32_t value);

    Variant m_variant;
    std::array<uint8_t, 0x2000> m_mem{};
    Scratchpad m_scratchpad;

    ChipRtc m_clock;
    qint64 m_oscStartHost = 0;
    bool m_hour12 = false;
    int m_dowOffset = 0;
    qint64 m_alarmRtc = 0; // RTC alarm checked up to here

    // Mission.
    qint64 m_startRtc = 0;
    qint64 m_firstSampleRtc = 0;
    int m_startDelay = 0;
    int m_rate = 0;
    qint64 m_samplesDone = 0;
    std::array<bool, 2> m_alarmOpen{};
    std::array<int, 2> m_alarmCurrent{{-1, -1}};
    std::array<int, 2> m_alarmEntries{};
    bool m_saturationNoted = false;
    qint64 m_lastConversionHost = 0;
    bool m_hasConversion = false;
    bool m_busyEnabled = true;

    // Function layer.
    Phase m_phase = Phase::Idle;
    int m_step = 0;
    uint16_t m_crc = 0;
    uint8_t m_txTrue = 0xFF;
    QByteArray m_txQueue;
    int m_txPos = 0;
    qint64 m_readAddress = 0;
    std::array<uint8_t, 3> m_copyAuth{};
    bool m_emclrJustSet = false;

    ChipProfile m_profile;

    QVector<LoggedSample> m_samples;
    ChipTrace m_trace;
};

} // namespace emu
} // namespace onewire
