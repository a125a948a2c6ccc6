#pragma once

#include "onewire/usbtransport.h"

#include <QStringList>
#include <array>
#include <deque>
#include <memory>
#include <vector>

namespace onewire {
namespace emu {
class Bus;
}
} // namespace onewire

namespace testbridge {

// An emulated DS2490 USB bridge behind the USB transport seam: mode registers, the three
// FIFOs, status packets with result codes, and the line commands run on an emulated bus,
// so the chips that answer the direct link answer here too. Called on the test's thread.
class Ds2490Emulator : public std::enable_shared_from_this<Ds2490Emulator>
{
public:
    struct Transfers
    {
        int control = 0;
        int bulkOut = 0;
        int bulkIn = 0;
        int interruptIn = 0;
        int clearHalt = 0;
        int total() const { return control + bulkOut + bulkIn + interruptIn + clearHalt; }
    };

    explicit Ds2490Emulator(std::shared_ptr<onewire::emu::Bus> bus);

    // Attached and powered (a new USB device each time it is plugged in).
    bool plugged() const { return m_plugged; }
    void unplug();
    void plug();
    int generation() const { return m_generation; }

    // Faults.
    void setOpenError(int usbError) { m_openError = usbError; } // e.g. kUsbErrorAccess, kUsbErrorBusy
    int openError() const { return m_openError; }
    // The k-th transfer from now (1 = the next) finds the adapter unplugged.
    void unplugAtTransfer(int k) { m_unplugAt = k; }
    void stallBulkInOnce() { m_stallOnce = true; }
    // The next command never finishes: the bridge stays busy until a device reset.
    void hangNextCommand() { m_hangNext = true; }
    // Never idle at all, not even after a device reset.
    void setStuck(bool stuck) { m_stuck = stuck; }
    void setShorted(bool shorted) { m_shorted = shorted; }
    void setAlarmingPresence(bool alarming) { m_alarming = alarming; }
    // The control endpoint overflows: the status shows it until a device reset.
    void overflowControlEndpoint() { m_ep0f = true; }
    // The next status packet is cut short.
    void truncateNextStatus() { m_truncateStatus = true; }
    // The next SEARCH ACCESS leaves one byte more in the in FIFO than its ROMs.
    void strayByteAfterNextSearch() { m_strayByte = true; }
    // How every SEARCH ACCESS from now on differs from the bridge as our link takes it to work.
    enum class SearchQuirk {
        None,
        StartPathIgnored, // each command starts from the first ROM, whatever its start path
        RomsRepeated,     // each ROM found goes into the in FIFO twice
        MapMissing        // the discrepancies never follow the ROMs
    };
    void setSearchQuirk(SearchQuirk quirk) { m_searchQuirk = quirk; }
    // A ROM of a SEARCH ACCESS damaged on its way into the in FIFO, in one pass (the pass-th
    // from now, 1 = the next; each ROM a command finds is a pass) or, with pass 0, in every
    // pass from now: the first ROM bit at or after romBit that is no discrepancy goes in
    // flipped. The line sees the search as it should be.
    void flipSearchAnswer(int romBit, int pass)
    {
        m_flipFrom = romBit;
        m_flipEvery = pass == 0;
        m_flipIn = pass;
    }
    // Bit romBit of `rom` goes into the in FIFO flipped, a discrepancy or not, in `answers`
    // SEARCH ACCESS commands that bring that ROM, after the first `skip` of them that bring
    // it sound. The line sees the search as it should be.
    void misreadRom(const std::array<uint8_t, 8> &rom, int romBit, int answers, int skip = 0)
    {
        m_misreads.push_back({rom, romBit, skip, answers});
    }

    // Bit romBit of the discrepancy map goes into the in FIFO clear, in the answer-th SEARCH
    // ACCESS from now (1 = the next) if its answer carries the map, or, with answer 0, in
    // every one from now: a branch of the last ROM's pass told as none. The line sees the
    // search as it should be.
    void loseMapBit(int romBit, int answer)
    {
        m_mapBitLost = romBit < 0 ? 0 : romBit > 63 ? 63 : romBit;
        m_mapLossEvery = answer == 0;
        m_mapLossIn = answer;
    }

    // Bridge commands as text, one per line ("RESET_DEVICE", "MODE PULSE_EN 02",
    // "BYTE_IO 55 -> 55", "strong pull-up on", ...); status polls are only counted.
    const QStringList &trace() const { return m_trace; }
    void clearTrace() { m_trace.clear(); }
    const Transfers &transfers() const { return m_transfers; }
    void clearTransfers();
    bool pullupActive() const { return m_spuActive; }
    // The time a real bridge would have taken since construction or clearTransfers(): one
    // millisecond per transfer (a round trip at full speed), the line time of the commands
    // it runs where no transfer overlaps it, and the host's waits on the program's clock.
    qint64 elapsedMicros() const { return m_nowUs - m_startUs; }
    int opens() const { return m_opens; }
    int releases() const { return m_releases; }

    // The transport of one opening; it fails once the device it opened is gone.
    std::unique_ptr<onewire::UsbTransport> open();

    // What the transport forwards (generation: the device the transport opened).
    int control(int generation, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                uint8_t *data, uint16_t length);
    int bulkOut(int generation, const uint8_t *data, int length);
    int bulkIn(int generation, uint8_t *data, int length);
    int interruptIn(int generation, uint8_t *data, int length);
    int clearHalt(int generation, uint8_t endpoint);
    void released() { ++m_releases; }

private:
    bool transferAllowed(int generation);
    // One transfer: the host's wait since the last one, then its millisecond.
    void tick();
    bool lineBusy() const { return m_nowUs < m_lineFreeUs; }
    int readyInFifo() const;
    // Runs one line primitive from the time the line is free; answers what the bus answered.
    template <typename Primitive>
    int onLine(Primitive primitive);
    void powerOn();
    int controlCommand(uint16_t value);
    int modeCommand(uint16_t value, uint16_t index);
    int commCommand(uint16_t value, uint16_t index);
    void execute(uint16_t value, uint16_t index);
    void searchAccess(uint16_t value, uint16_t index);
    void pushIn(uint8_t byte);
    void startPullup();
    void endPullup(const char *why);
    bool busy() const;
    void note(const QString &line) { m_trace << line; }

    std::shared_ptr<onewire::emu::Bus> m_bus;
    bool m_plugged = true;
    int m_generation = 1;
    int m_opens = 0;
    int m_releases = 0;
    Transfers m_transfers;
    QStringList m_trace;

    // Faults
    int m_openError = 0;
    int m_unplugAt = 0;
    bool m_stallOnce = false;
    bool m_bulkInHalted = false;
    bool m_hangNext = false;
    bool m_hung = false;
    bool m_stuck = false;
    bool m_shorted = false;
    bool m_alarming = false;
    bool m_ep0f = false;
    bool m_truncateStatus = false;
    bool m_strayByte = false;
    SearchQuirk m_searchQuirk = SearchQuirk::None;
    int m_flipFrom = 0;
    bool m_flipEvery = false;
    int m_flipIn = 0;
    struct Misread
    {
        std::array<uint8_t, 8> rom;
        int bit;
        int skip;
        int answers;
    };
    std::vector<Misread> m_misreads;
    int m_mapBitLost = 0;
    bool m_mapLossEvery = false;
    int m_mapLossIn = 0;

    // Registers
    uint16_t m_pulseEnable = 0;
    uint16_t m_speedChangeEnable = 0;
    uint16_t m_speed = 0;
    uint16_t m_pullupDuration = 0;
    uint16_t m_programDuration = 0;
    uint16_t m_slewRate = 0;
    uint16_t m_write1Low = 0;
    uint16_t m_sampleOffset = 0;
    uint16_t m_commandInProgress = 0;

    std::deque<uint8_t> m_outFifo;
    std::deque<uint8_t> m_inFifo;
    std::deque<qint64> m_inReadyUs; // when each byte of the in FIFO is there
    qint64 m_nowUs = 0;
    qint64 m_startUs = 0;
    qint64 m_lineFreeUs = 0; // the line commands given so far are done then
    qint64 m_lastClockMs = -1;
    std::vector<uint8_t> m_results;
    std::vector<std::pair<uint16_t, uint16_t>> m_queued; // commands without IM
    bool m_spuActive = false;
};

// Lists and opens emulated DS2490 bridges, in the order they were added; only those
// plugged in are listed.
class FakeUsbBackend : public onewire::UsbBackend
{
public:
    void add(std::shared_ptr<Ds2490Emulator> bridge) { m_bridges.push_back(std::move(bridge)); }
    int count() override;
    std::unique_ptr<onewire::UsbTransport> open(int index, int *error) override;

private:
    std::vector<std::shared_ptr<Ds2490Emulator>> m_bridges;
};

} // namespace testbridge
