#pragma once

#include "onewire/emulator/device.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

namespace onewire {
namespace emu {

// One entry of the bus trace.
struct TraceEvent
{
    enum class Kind {
        Reset,        // value: 1 presence seen, 0 none
        RomCommand,   // value: the ROM command byte
        RomByte,      // value: a ROM byte sent after Match ROM / read after Read ROM
        Search,       // value: triplets done; text: the ROM bits chosen so far
        Write,        // value: byte written, line: what the line carried
        Read,         // line: byte read (the master sent 0xFF)
        StrongPullup, // micros: how long the strong pull-up was held
        Wait,         // micros: the master waited (the clock moved between two operations)
        Note,         // text: written by a chip
        Assumed,      // text: a chip behaves as assumed where the real chip is not known
        Fault         // text: an injected fault struck
    };
    Kind kind;
    int value = 0;
    int line = 0;
    qint64 micros = 0;
    QString text;
};

// Bus time of the traffic at standard speed, plus strong pull-up holds and waits.
struct BusTime
{
    static constexpr qint64 kResetMicros = 960;
    static constexpr qint64 kSlotMicros = 65;

    qint64 resets = 0;
    qint64 bitSlots = 0;      // every bit slot, the 8 of each byte included
    qint64 bytes = 0;       // bytes exchanged as whole bytes
    qint64 strongPullupMicros = 0;
    qint64 waitMicros = 0;

    qint64 trafficMicros() const { return resets * kResetMicros + bitSlots * kSlotMicros; }
    qint64 totalMicros() const { return trafficMicros() + strongPullupMicros + waitMicros; }
};

// The emulated line with its master side (the adapter): devices are wired-AND at bit level;
// the adapter primitives answer -1 when the link fails. Time comes from vl::Clock.
class Bus
{
public:
    enum class AdapterFault {
        None,
        NoSession, // the adapter cannot be opened (the session start fails)
        NotReady   // opened, but its setup fails
    };
    enum class SearchFailure {
        NoAnswer,  // from then on until the next reset both search bits read 1
        LinkError  // the link fails: the slot answers -1
    };

    Bus();
    ~Bus();
    Bus(const Bus &) = delete;
    Bus &operator=(const Bus &) = delete;

    // Devices, in the order they were attached.
    void attach(std::shared_ptr<Device> device);
    bool detach(const Device *device);
    const std::vector<std::shared_ptr<Device>> &devices() const { return m_devices; }
    std::shared_ptr<Device> find(const Rom &rom) const;
    // The ROM-only device of the scan tests (model "ROM"), attached; answers it.
    std::shared_ptr<RomDevice> addRomDevice(const Rom &rom);

    // Adapter primitives. reset: -1 link failure, 0 no presence, 1 presence.
    int reset();
    // One slot; answers the line level (0/1) or -1.
    int touchBit(int bit);
    // Eight slots, LSB first; answers the byte on the line or -1.
    int touchByte(uint8_t byte);
    // Strong pull-up: after the next byte, at once, or back to the normal level (which
    // records the hold). A reset or another slot also ends a hold.
    void armStrongPullup();
    void startStrongPullup();
    void normalLevel();
    bool strongPullupActive() const { return m_spuActive; }
    bool strongPullupArmed() const { return m_spuArmed; }

    // Faults on demand.
    void setAdapterFault(AdapterFault fault) { m_adapterFault = fault; }
    AdapterFault adapterFault() const { return m_adapterFault; }
    // A silent line: no presence, every slot reads what the master sent.
    void setSilent(bool silent) { m_silent = silent; }
    bool isSilent() const { return m_silent; }
    // The next `times` resets see no presence (the devices still reset).
    void failPresence(int times);
    // The next `times` Match ROM commands select nothing (a bit of the address is lost).
    void failMatch(int times);
    // After `afterSlots` more search slots (counted over searches) the search breaks, once.
    void failSearch(int afterSlots, SearchFailure how = SearchFailure::NoAnswer);
    // The device leaves the bus (is detached) after `bytes` more bytes on the bus.
    void leaveAfterBytes(const Device *device, int bytes);
    // The same after `slotCount` more bit slots (each bit of a byte is one): it may leave inside
    // a pass of the search, between the bit and its complement.
    void leaveAfterSlots(const Device *device, int slotCount);
    // The `nth` function byte read from now (1 = the next) reaches the master XORed with mask.
    void corruptRead(int nth, uint8_t xorMask = 0x01);
    // The `nth` byte exchange from now (1 = the next) fails: the link answers -1, once.
    void failByte(int nth);
    // Byte `byteIndex` of that device's ROM is sent damaged in the next `times` searches.
    bool damageRom(const Rom &rom, int byteIndex, uint8_t xorMask, int times = 1);
    void clearFaults();

    // Trace (on by default; at most kTraceLimit entries, later ones are not recorded).
    static constexpr int kTraceLimit = 1000000;
    void setTraceEnabled(bool enabled) { m_traceEnabled = enabled; }
    const QVector<TraceEvent> &trace() const { return m_trace; }
    void clearTrace();
    void addTrace(TraceEvent event);
    // The trace as text, one line per event ("reset presence", "rom 55", "write 0F", ...).
    QStringList traceLines() const;

    // Bus time since construction or resetTime() (waits count from the first operation or
    // from resetTime()).
    const BusTime &time() const { return m_time; }
    void resetTime();

private:
    enum class Region { Command, Rom, Search, Function };
    struct Departure
    {
        const Device *device;
        int left;     // bytes, or slots
        bool inSlots; // counted in slots
    };

    int slot(int bit);
    Region region() const;
    void noteClock();
    void endStrongPullup();
    void endSearchTrace();
    void traceFault(const QString &text);
    // One more byte (or slot) on the bus: the devices whose time has come leave.
    void departuresAfter(bool slot);

    std::vector<std::shared_ptr<Device>> m_devices;
    AdapterFault m_adapterFault = AdapterFault::None;
    bool m_silent = false;
    int m_presenceFailures = 0;
    int m_matchFailures = 0;
    int m_searchFailAfter = -1;
    SearchFailure m_searchFailure = SearchFailure::NoAnswer;
    bool m_searchBroken = false;
    std::vector<Departure> m_departures;
    int m_corruptNth = 0;
    int m_failByteNth = 0;
    uint8_t m_corruptMask = 0;

    // Where the traffic since the last reset stands.
    bool m_afterReset = false;
    qint64 m_slotIndex = 0;
    int m_command = -1;
    uint8_t m_commandShift = 0;
    bool m_matchBroken = false;
    int m_searchTriplets = 0;
    Rom m_searchRom{};

    bool m_spuArmed = false;
    bool m_spuActive = false;
    qint64 m_spuStartMs = 0;
    qint64 m_lastClockMs = -1;

    bool m_traceEnabled = true;
    QVector<TraceEvent> m_trace;
    BusTime m_time;
};

} // namespace emu
} // namespace onewire
