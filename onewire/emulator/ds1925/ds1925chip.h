#pragma once

#include "onewire/emulator/chipsupport/chipprofile.h"
#include "onewire/emulator/chipsupport/chiprtc.h"
#include "onewire/emulator/chipsupport/chiptrace.h"
#include "onewire/emulator/chipsupport/scratchpad.h"
#include "onewire/emulator/device.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace onewire {
namespace emu {

// An emulated DS1925L Thermochron (family 0x53): user flash that programs by clearing bits,
// the register pages with a seconds-counting clock, the scratchpad, the extended command
// frame (0x66, LEN, SUB, parameters, password; the chip answers the frame's CRC and works
// while the master holds the strong pull-up), page reads, copy, clear, mission start and
// stop, battery measurement, forced conversion and the mission engine.
//
// Time comes from vl::Clock::instance(). The clock and the mission are computed lazily on
// every access, so a virtual clock advanced by weeks costs one step per sample.
class Ds1925Chip : public RomDevice
{
public:
    // Behaviour the chip's documentation leaves open. The emulator does what our driver
    // expects; the same tags appear in the chip trace where a choice applies.
    // ASSUMED(U11): a wrong read password on the read sub-command still gets the frame CRC;
    //               every page byte (dummy, data, CRC) then reads FF.
    static constexpr const char *AssumedU11 = "ASSUMED(U11) wrong read password: pages read FF";
    // ASSUMED(U12): a LEN that does not fit the sub-command, an unknown sub-command or a bad
    //               parameter (clear type, misaligned or unwritable address, rate 0 at the
    //               start) answers 77.
    static constexpr const char *AssumedU12 = "ASSUMED(U12) bad LEN, sub-command or parameter: result 77";
    // ASSUMED(U13): a start without MEMCLR answers 33; a mission clear or a start during a
    //               mission answers 22; a stop without a mission succeeds and changes nothing.
    static constexpr const char *AssumedU13 = "ASSUMED(U13) start without MEMCLR 33, clear/start in a mission 22";
    // ASSUMED(U14): the work starts after the first slot past the frame CRC, if the master
    //               holds the strong pull-up after that slot at least the busy time (read 5 ms
    //               per page, copy/start/stop 30 ms, mission clear 1500 ms, user clear 15 ms,
    //               battery 15 ms, forced conversion 500 ms). A shorter or missing hold: the
    //               result stays FF (page bytes FF) and nothing changes. Refusals answer at once.
    static constexpr const char *AssumedU14 = "ASSUMED(U14) work needs the strong pull-up held for the busy time";
    // ASSUMED(U15): the result byte repeats on every slot until reset.
    static constexpr const char *AssumedU15 = "ASSUMED(U15) result repeats on every slot";
    // ASSUMED(U16): a mission clear erases the log and the backup page (FF), the stamp
    //               (FF x 4), zeroes the mission counter and the alarm flags, sets 0x213 to
    //               C0, EOSC to 0 and MEMCLR to 1; the rate, thresholds and delay stay.
    static constexpr const char *AssumedU16 = "ASSUMED(U16) mission clear: log FF, stamp FF, counter/flags 0, 213 := C0, EOSC := 0, MEMCLR := 1";
    // ASSUMED(U17): a general clear sets 000-1FF to FF; a copy into user memory programs by
    //               AND (bits only go 1 -> 0) and succeeds; register pages are overwritten.
    static constexpr const char *AssumedU17 = "ASSUMED(U17) user flash programs by AND";
    // ASSUMED(U18): the start sets EOSC := 1 (switch ds1925StartSetsOscillator).
    static constexpr const char *AssumedU18 = "ASSUMED(U18) start sets EOSC := 1";
    // ASSUMED(U19): the stamp is the clock at the start; the delay register is kept; sample i
    //               comes at stamp + 60 * delay + i * rate seconds.
    static constexpr const char *AssumedU19 = "ASSUMED(U19) stamp = RTC at start, delay kept, first sample at stamp + 60*delay";
    // ASSUMED(U20): the passwords read 00; page 0x060 of a fresh chip and 0x240-0x25F read FF.
    static constexpr const char *AssumedU20 = "ASSUMED(U20) passwords read 00, 240-25F FF";
    // ASSUMED(U21): byte and page addressing are both accepted anywhere; a read must start on
    //               a page boundary of its page size.
    static constexpr const char *AssumedU21 = "ASSUMED(U21) both read forms anywhere, page-aligned only";
    // ASSUMED(U22): a copy into the register pages during a mission answers 22.
    static constexpr const char *AssumedU22 = "ASSUMED(U22) register write in a mission: result 22";
    // ASSUMED(U23): rates of 180-299 s (any non-zero rate) are accepted.
    static constexpr const char *AssumedU23 = "ASSUMED(U23) short rates accepted";
    // ASSUMED(U24): the battery reads 0x0C00 (3.0 V) unless a test sets it; refused with 22 in
    //               a mission.
    static constexpr const char *AssumedU24 = "ASSUMED(U24) battery refused in a mission: 22";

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

    // Switches where public sources and our driver disagree; defaults as the emulator uses them.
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

    // Temperature profile.
    void setTemperature(double celsius);
    void setProfile(const QVector<ProfilePoint> &points); // saved with the state
    void setProfile(std::function<double(qint64)> fn);    // overrides the points, not saved
    double temperatureAt(qint64 msecs) const;

    // Chip clock (the u32 at 0x200).
    void setRtcSeconds(quint32 seconds);
    quint32 rtcSeconds();
    bool oscillatorRunning() const { return m_clock.running(); }

    // Battery: the raw value of the battery frame, V = raw / 1024.
    void setBatteryRaw(uint16_t raw) { m_battery = raw; }
    uint16_t batteryRaw() const { return m_battery; }
    // The battery runs out now: sampling and the clock stop, BOR is set and the backup page
    // shows a clock of FF x 4 beside the stamp it held.
    void expireBattery();
    bool batteryExpired() const { return m_batteryExpired; }
    // A conversion ran with the oscillator off: the function layer answers FF for good.
    bool hung();

    // Inspection and set-up for tests.
    uint8_t peek(int address);              // what a read would give now
    void poke(int address, uint8_t value);  // stored byte, no rules (not the clock)
    QByteArray memory(int address, int count);
    QByteArray scratchpad() const;
    uint16_t targetAddress() const { return m_scratchpad.targetAddress(); }
    uint8_t endingOffsetStatus() const { return m_scratchpad.endingOffsetStatus(); }
    bool missionRunning();
    qint64 missionSamples();
    const QVector<LoggedSample> &samples(); // this (or the last) mission, oldest first
    qint64 nextSampleMsecs();               // vl::Clock time of the next sample, -1 if none
    const QStringList &trace() const { return m_trace.lines(); }
    void clearTrace() { m_trace.clear(); }
    void catchUp();

    // Function layer.
    void functionBegin() override;
    uint8_t functionTx() override;
    void functionRx(uint8_t line) override;
    void functionStrongPullup(qint64 micros) override;
    void functionReset() override;

    QJsonObject saveState() const override;
    bool loadState(const QJsonObject &state);

private:
    enum class Phase { Idle, Command, WriteScratch, WriteScratchCrc, ReadScratch, FrameLen, FrameBody,
                       FrameCrc, PowerSlot, AwaitHold, Page, Data, Result, Ones };
    enum class Work { None, Read, Copy, ClearMission, ClearUser, Start, Stop, Battery, Convert };

    qint64 now() const;
    qint64 rtcMs(qint64 host) const;
    void setRtcMs(qint64 rtcMs, qint64 host);
    void setOscillator(bool on, qint64 host);
    void catchUp(qint64 host);
    void sample(qint64 host);
    uint8_t readByte(qint64 address, qint64 host);
    void writeBackup(qint64 host);
    void note(const QString &line);
    void setU24(int address, uint32_t value);
    uint32_t u24(int address) const;
    void setU32(int address, quint32 value);

    void command(uint8_t cmd);
    void frameComplete(qint64 host);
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
    std::vector<uint8_t> m_mem;
    Scratchpad m_scratchpad;

    ChipRtc m_clock;

    // Mission.
    qint64 m_firstSampleHost = 0;
    qint64 m_rateMs = 0;
    qint64 m_samplesDone = 0;
    bool m_highResolution = false;
    bool m_fullNoted = false;
    bool m_hung = false;
    bool m_batteryExpired = false;
    uint16_t m_battery = 0x0C00;

    // Function layer.
    Phase m_phase = Phase::Idle;
    int m_step = 0;
    uint16_t m_crc = 0;
    QByteArray m_txQueue;
    int m_txPos = 0;
    int m_frameLen = 0;
    QByteArray m_frame;
    Work m_work = Work::None;
    qint64 m_busyMs = 0;
    uint8_t m_result = 0xFF;
    qint64 m_readAddress = 0;
    int m_pageSize = 32;
    bool m_readAllowed = true;

    ChipProfile m_profile;

    QVector<LoggedSample> m_samples;
    ChipTrace m_trace;
};

} // namespace emu
} // namespace onewire
