#pragma once

#include "onewire/emulator/chipsupport/bcdclock.h"
#include "onewire/emulator/chipsupport/loggerchip.h"
#include "onewire/emulator/chipsupport/pagereader.h"
#include "onewire/emulator/chipsupport/samplelist.h"

#include <QDateTime>
#include <QJsonObject>
#include <QVector>
#include <array>
#include <cstdint>

namespace onewire {
namespace emu {

// An emulated DS1921G/H/Z Thermochron (family 0x21) as its datasheet describes it: the
// memory map and its access rules, the scratchpad with its copy authorization, read memory
// with CRC, clear memory, convert, the BCD real-time clock and the mission engine.
//
// Conversions (mission samples and Convert 0x44) begin exactly on the RTC minute boundary and
// keep the chip busy for 90 ms (G) or 360 ms (H, Z); while busy every byte the chip sends
// reads 0xFF and copy, clear and convert fail, as on the real part. A catch-up over any
// number of missed samples takes time in proportion to the profile's points, not to the
// samples: a run of samples with the same reading is taken at once.
//
// Where the datasheet leaves the chip's behaviour open the emulator does what our driver
// expects; the trace marks each such choice with ASSUMED(name):
// - alarm index: an alarm log entry holds the 0-based index of its episode's first sample,
//   the mission counter before that sample counts. The datasheet does not say whether the
//   counter is copied before or after it counts; our driver reads the entries this way.
// - delay phase: the start delay drops by one at every minute boundary of the chip clock, and
//   the first sample falls on the (delay + 1)-th boundary after the start. The datasheet's
//   flowchart counts minutes without saying where they begin; our driver computes the first
//   sample this way.
// - write ends mission: a write into 0x200-0x213 during a mission ends it (MIP := 0) and then
//   stores every writable byte of the copy. The datasheet says the write ends the mission,
//   not which of its bytes land; our driver stops a mission before writing anyway.
// - rate without start: a non-zero rate copied while MEMCLR = 0, EM = 1 or the oscillator is
//   not running and stable is stored and starts nothing. The datasheet names the conditions
//   of a start, not what the write does without them.
// - histogram saturates: a histogram bin stays at 0xFFFF once full. The datasheet does not
//   say whether a full bin wraps; our driver reads a full bin as at least 0xFFFF.
class Ds1921Chip : public LoggerChip
{
public:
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
        QDateTime rtcTime() const; // the chip clock's fields as a Qt::UTC date-time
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

    bool twelveHourMode() const { return m_bcd.twelveHour(); }
    // Sets or clears EOSC as a control write would (a running mission is not affected).
    void setOscillatorRunning(bool on);

    // The latest samples of this (or the last) mission, oldest first (at most
    // SampleList::kLimit of them).
    const QVector<LoggedSample> &samples();
    qint64 nextSampleMsecs(); // vl::Clock time of the next sample, -1 if none

private:
    enum class Phase { Copy, CopyDone, ReadMemory };

    void advanceTo(qint64 host) override;
    uint8_t readByte(qint64 address, qint64 host) override;
    void setClockFields(const QDateTime &fields, bool twelveHour, qint64 host) override;
    bool command(uint8_t cmd, qint64 host) override;
    uint8_t transmit(qint64 host) override;
    void receive(uint8_t line, qint64 host) override;
    void saveChip(QJsonObject &state, QJsonObject &clock, QJsonObject &mission) const override;
    bool loadChip(const QJsonObject &state, const QJsonObject &clock, const QJsonObject &mission,
                  qint64 host) override;

    bool oscillatorStable(qint64 host) const;
    void writeRtcBytes(const std::array<int, 7> &written, qint64 host);
    void setControl(uint8_t value, qint64 host);

    void authorizeCopy(qint64 host);
    void applyCopy(int base, int first, int last, qint64 host);
    void startMission(qint64 host);
    void endMission(const QString &why);
    void clearMemory(bool enabled, qint64 host);
    void convert(qint64 host);
    void sampleRun(qint64 rtc, uint8_t raw, qint64 count, qint64 end, qint64 keepFrom);
    void alarmRun(int side, bool out, uint32_t index, qint64 count);
    void checkRtcAlarm(qint64 fromRtc, qint64 toRtc);

    Variant m_variant;
    BcdClock m_bcd{true};
    qint64 m_oscStartHost = 0;
    qint64 m_alarmRtc = 0; // RTC alarm checked up to here

    // Mission.
    qint64 m_startRtc = 0;
    qint64 m_firstSampleRtc = 0;
    int m_startDelay = 0;
    int m_rate = 0;
    std::array<bool, 2> m_alarmOpen{};
    std::array<int, 2> m_alarmCurrent{{-1, -1}};
    std::array<int, 2> m_alarmEntries{};
    bool m_saturationNoted = false;

    // Function layer.
    Phase m_phase = Phase::Copy;
    int m_step = 0;
    PageReader m_reader;
    std::array<uint8_t, 3> m_copyAuth{};
    bool m_emclrJustSet = false;

    SampleList<LoggedSample> m_samples;
};

} // namespace emu
} // namespace onewire
