#pragma once

#include "onewire/emulator/chipsupport/loggerchip.h"
#include "onewire/emulator/chipsupport/samplelist.h"

#include <QByteArray>
#include <QJsonObject>
#include <QVector>
#include <cstdint>

namespace onewire {
namespace emu {

// An emulated DS1925L Thermochron (family 0x53): user flash that programs by clearing bits,
// the register pages with a seconds-counting clock, the scratchpad, the extended command
// frame (0x66, LEN, SUB, parameters, password; the chip answers the frame's CRC and works
// while the master holds the strong pull-up), page reads, copy, clear, mission start and
// stop, battery measurement, forced conversion and the mission engine. The clock's fields
// (setRtc, rtc) are its seconds count read as a date-time from 1970-01-01, as our driver
// sets it to local time.
//
// Little of this chip is documented beyond a summary; where the vendor's code leaves its
// behaviour open the emulator does what our driver expects, and the trace marks each such
// choice with ASSUMED(name):
// - wrong read password: a read frame with a wrong read password still gets the frame CRC,
//   and then every page byte (dummy, data, CRC) reads FF. Our driver tells a wrong password
//   by the failing page CRC.
// - bad frame: a LEN that does not fit the sub-command, an unknown sub-command or a bad
//   parameter (clear type, misaligned or unwritable address, rate 0 at the start) answers 77.
//   The result codes are known, not which of them these cases get.
// - start and clear rules: a start without MEMCLR answers 33; a mission clear or a start
//   during a mission answers 22; a stop without a mission succeeds and changes nothing.
// - power hold: the work starts after the first slot past the frame CRC, if the master holds
//   the strong pull-up after that slot at least the busy time (read 5 ms per page,
//   copy/start/stop 30 ms, mission clear 1500 ms, user clear 15 ms, battery 15 ms, forced
//   conversion 500 ms). A shorter or missing hold: the result stays FF (page bytes FF) and
//   nothing changes; refusals answer at once. The chip runs on the pull-up in these commands,
//   and the vendor's code only gives its waits.
// - result repeats: the result byte repeats on every slot until reset; the vendor's code
//   polls past FF without saying how often the chip sends it.
// - mission clear: a mission clear erases the log and the backup page (FF), the stamp
//   (FF x 4), zeroes the mission counter and the alarm flags, sets 0x213 to C0, EOSC to 0 and
//   MEMCLR to 1; the rate, thresholds and delay stay. Our driver rewrites 0x213 and the clock
//   bit after a clear, as the vendor's code does.
// - flash programs by AND: a general clear sets 000-1FF to FF; a copy into user memory
//   programs by AND (bits only go from 1 to 0) and succeeds; register pages are overwritten.
//   The memory is documented as "write-once and clear", not how a second write answers.
// - start sets oscillator: the start sets EOSC := 1 (switch startSetsOscillator). The vendor's
//   code always turns the clock on before a start, and so does our driver.
// - stamp at start: the stamp is the clock at the start, the delay register is kept, and
//   sample i comes at stamp + 60 * delay + i * rate seconds, as the vendor's code computes the
//   sample times.
// - hidden registers: the passwords read 00; page 0x060 of a fresh chip and 0x240-0x25F read
//   FF. Nothing describes them.
// - read forms: byte and page addressing are both accepted anywhere; a read must start on a
//   page boundary of its page size. The vendor's code uses byte addresses in the register
//   pages and page numbers in the log.
// - registers locked: a copy into the register pages during a mission answers 22; our driver
//   stops a mission before writing.
// - short rates: rates of 180-299 s (any non-zero rate) are accepted. The summary gives 5 min
//   at the least; the vendor's code allows 180 s with its check turned off, and so does our
//   driver.
// - battery in a mission: the battery reads 0x0C00 (3.0 V) unless a test sets it, and its
//   measurement is refused with 22 in a mission, as the vendor's code never asks then.
//
// Switches where the vendor's code and our driver disagree (the emulator's default first):
// - configCode (0xA0, bus file key ds1925ConfigCode): byte 0x226; the vendor's code has 0x00,
//   our driver identifies the chip by 0xA0.
// - startSetsOscillator (on, ds1925StartSetsOscillator): off, the start leaves EOSC as written
//   and the first conversion with the oscillator off hangs the chip.
// - fullPageCopy (off, ds1925FullPageCopy): on, a copy must end at offset 0x1F, as the vendor's
//   code and our driver always write to the page end.
// - successCode (0xAA, ds1925SuccessCode): 0x55 is the same alternating pattern shifted a bit,
//   which the vendor's code also takes for success.
class Ds1925Chip : public LoggerChip
{
public:
    // Result bytes of the extended commands.
    static constexpr uint8_t kResultNotDone = 0xFF;
    static constexpr uint8_t kResultSuccess = 0xAA;
    static constexpr uint8_t kResultMission = 0x22;
    static constexpr uint8_t kResultWriteError = 0x44;
    static constexpr uint8_t kResultInvalidParameter = 0x77;
    static constexpr uint8_t kResultAuthorization = 0x33;
    static constexpr uint8_t kResultPassword = 0x11;

    static constexpr int kLogStart = 0x1000;
    static constexpr int kMemorySize = 0x1FA00;
    static constexpr int kLogBytes = kMemorySize - kLogStart; // 125440
    static constexpr int kUserEnd = 0x200;   // user flash 000-1FF
    static constexpr int kBackup = 0x260;    // mission backup registers 260-29F
    static constexpr int kBackupEnd = 0x2A0;

    // The switches (see above), defaults as the emulator uses them.
    struct Options
    {
        uint8_t configCode = 0xA0;        // ds1925ConfigCode: byte 0x226 (test variant 0x00)
        bool startSetsOscillator = true;  // ds1925StartSetsOscillator (off: the first sample hangs)
        bool fullPageCopy = false;        // ds1925FullPageCopy: a copy must end at offset 0x1F
        uint8_t successCode = 0xAA;       // ds1925SuccessCode (0x55: the same pattern shifted)
    };

    // Temperature profile point: vl::Clock milliseconds since the epoch and °C; linear between
    // points, constant before the first and after the last.
    using ProfilePoint = TemperaturePoint;

    // One logged sample of the current (or last) mission.
    struct LoggedSample
    {
        qint64 index = 0;       // 0 = first sample of the mission
        qint64 msecs = 0;       // vl::Clock time of the conversion
        quint32 rtcSeconds = 0; // chip clock at the conversion
        uint16_t raw = 0;       // MSB, LSB (LSB 0 with 8-bit samples)
        double celsius = 0.0;   // raw converted back
    };

    explicit Ds1925Chip(const Rom &rom);
    Ds1925Chip(const Rom &rom, const Options &options);

    static Rom makeRom(quint64 serial = 0x00000012345678ULL);
    // Maker for the bus description file: "model" DS1925L, optional "rom" (family 53), the
    // switches "ds1925ConfigCode", "ds1925StartSetsOscillator", "ds1925FullPageCopy",
    // "ds1925SuccessCode", and the keys saveState() writes.
    static Ds1925Chip *create(const QJsonObject &description, QString *error);
    static QString modelName() { return QStringLiteral("DS1925L"); }

    // °C = MSB / 2 - 41 + LSB / 512.
    static double rawToCelsius(uint16_t raw);
    // Quantised to 0.5 °C (8-bit) or 0.0625 °C (11-bit), clamped into 0000..FFE0 (NaN: 0000).
    static uint16_t celsiusToRaw(double celsius, bool highResolution);

    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    // Chip clock (the u32 at 0x200).
    quint32 rtcSeconds();

    // Battery: the raw value of the battery frame, V = raw / 1024.
    void setBatteryRaw(uint16_t raw) { m_battery = raw; }
    uint16_t batteryRaw() const { return m_battery; }
    // The battery runs out now: sampling and the clock stop, BOR is set and the backup page
    // shows a clock of FF x 4 beside the stamp it held.
    void expireBattery();
    bool batteryExpired() const { return m_batteryExpired; }

    // This (or the last) mission's samples, oldest first.
    const QVector<LoggedSample> &samples();
    qint64 nextSampleMsecs();               // vl::Clock time of the next sample, -1 if none

    void functionStrongPullup(qint64 micros) override;

private:
    enum class Phase { Idle, FrameLen, FrameBody, FrameCrc, PowerSlot, AwaitHold, Page, Data, Result };
    enum class Work { None, Read, Copy, ClearMission, ClearUser, Start, Stop, Battery, Convert };
    // How long the work keeps the chip busy (the power hold above).
    static qint64 busyMs(Work work);

    void advanceTo(qint64 host) override;
    uint8_t readByte(qint64 address, qint64 host) override;
    void setClockFields(const QDateTime &fields, bool twelveHour, qint64 host) override;
    QDateTime clockFields(qint64 reading) const override;
    bool command(uint8_t cmd, qint64 host) override;
    uint8_t transmit(qint64 host) override;
    void receive(uint8_t line, qint64 host) override;
    void exchangeBegins() override;
    void exchangeEnds() override;
    void saveChip(QJsonObject &state, QJsonObject &clock, QJsonObject &mission) const override;
    bool loadChip(const QJsonObject &state, const QJsonObject &clock, const QJsonObject &mission,
                  qint64 host) override;

    quint32 seconds(qint64 host) const;
    void sample(qint64 host);
    void writeBackup(qint64 host);
    void setU32(int address, quint32 value);

    void frameComplete(qint64 host);
    bool frameFits();
    uint8_t param(int index) const;
    void acceptRead();
    void acceptClear(bool mission);
    void acceptStart(bool mission);
    void acceptOutsideMission(bool mission, Work work, const QString &why);
    bool passwordMatches(int address) const;
    void refuse(uint8_t code, const QString &why);
    void powered(qint64 micros, qint64 host);
    void unpowered(const QString &why);
    void preparePage(bool valid, qint64 host);
    void execute(qint64 host);
    uint8_t copyScratchpad(qint64 host);
    void applyRegisters(int base, int first, int last, qint64 host);
    uint8_t startMission(qint64 host);
    uint16_t convert(qint64 host, bool highResolution);
    void queueData(uint16_t value);

    Options m_options;

    // Mission.
    qint64 m_firstSampleHost = 0;
    qint64 m_rateMs = 0;
    bool m_highResolution = false;
    bool m_fullNoted = false;
    bool m_batteryExpired = false;
    uint16_t m_battery = 0x0C00;

    // Function layer.
    Phase m_phase = Phase::Idle;
    uint16_t m_crc = 0;
    SendQueue m_send;
    int m_frameLen = 0;
    QByteArray m_frame;
    Work m_work = Work::None;
    uint8_t m_result = 0xFF;
    qint64 m_readAddress = 0;
    int m_pageSize = 32;
    bool m_readAllowed = true;

    SampleList<LoggedSample> m_samples;
};

} // namespace emu
} // namespace onewire
