/*
 * Stands in for a DS2490 USB bridge, so that code written against UsbTransport runs without
 * hardware while its 1-Wire traffic goes to an emulated bus. FakeUsbBackend picks a plugged bridge
 * and hands out an EmulatedTransport, which forwards transfers together with the plug generation
 * it was opened in. Control transfers set modes or lead to execute(), which runs a command on the
 * bus at once and files its answer bytes in m_inFifo with the time they become ready. Bulk reads
 * and the status packet show those bytes only when the emulated time m_nowUs has got there. tick()
 * moves that time on with every transfer, so a host that keeps polling makes progress.
 */
#include "tests/support/ds2490emulator.h"

#include "foundation/core/clock.h"
#include "onewire/ds2490.h"
#include "onewire/emulator/bus.h"

#include <algorithm>

using namespace onewire;
using namespace onewire::ds2490;

namespace testbridge {

namespace {

// For the trace only: the value is cut to its low byte, so 0x105 prints as "05".
QString hex2(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// Holds the bridge by shared pointer, so the bridge outlives its open transports. The generation
// is fixed at opening: after an unplug and a new plug the old transport keeps failing with "no
// device" and the host has to open again. Timeouts are ignored, since a transfer here answers at
// once.
class EmulatedTransport : public UsbTransport
{
public:
    EmulatedTransport(std::shared_ptr<Ds2490Emulator> bridge, int generation)
        : m_bridge(std::move(bridge))
        , m_generation(generation)
    {
    }
    ~EmulatedTransport() override { m_bridge->released(); }

    int control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t *data,
                uint16_t length, unsigned) override
    {
        return m_bridge->control(m_generation, requestType, request, value, index, data, length);
    }
    int bulkOut(const uint8_t *data, int length, unsigned) override
    {
        return m_bridge->bulkOut(m_generation, data, length);
    }
    int bulkIn(uint8_t *data, int length, unsigned) override { return m_bridge->bulkIn(m_generation, data, length); }
    int interruptIn(uint8_t *data, int length, unsigned) override
    {
        return m_bridge->interruptIn(m_generation, data, length);
    }
    int clearHalt(uint8_t endpoint) override { return m_bridge->clearHalt(m_generation, endpoint); }

private:
    std::shared_ptr<Ds2490Emulator> m_bridge;
    int m_generation;
};

// The null result for an unknown mode is what makes modeCommand() stall, so a mode added to the
// switch there needs its name here too.
const char *modeName(uint16_t mode)
{
    switch (mode) {
    case kModePulseEnable:
        return "PULSE_EN";
    case kModeSpeedChangeEnable:
        return "SPEED_CHANGE_EN";
    case kModeSpeed:
        return "1WIRE_SPEED";
    case kModeStrongPullupDuration:
        return "STRONG_PU_DURATION";
    case kModePulldownSlewRate:
        return "PULLDOWN_SLEWRATE";
    case kModeProgPulseDuration:
        return "PROG_PULSE_DURATION";
    case kModeWrite1LowTime:
        return "WRITE1_LOWTIME";
    case kModeSampleOffset:
        return "DSOW0_TREC";
    default:
        return nullptr;
    }
}

} // namespace

Ds2490Emulator::Ds2490Emulator(std::shared_ptr<emu::Bus> bus)
    : m_bus(std::move(bus))
{
    powerOn();
}

// The pull-up is ended first so that the bus does not stay at the strong level with no bridge
// behind it. The FIFOs and settings are left as they are; plug() resets them through powerOn().
void Ds2490Emulator::unplug()
{
    if (!m_plugged)
        return;
    if (m_spuActive)
        endPullup("unplugged");
    m_plugged = false;
    note(QStringLiteral("unplugged"));
}

void Ds2490Emulator::plug()
{
    if (m_plugged)
        return;
    m_plugged = true;
    // Transports opened before this point carry the old number and are refused by
    // transferAllowed() from now on.
    ++m_generation;
    // An unplug still counting down belonged to the previous plugging and is dropped.
    m_unplugAt = 0;
    powerOn();
    note(QStringLiteral("plugged in"));
}

// shared_from_this() needs the emulator to be owned by a shared_ptr already; one on the stack
// cannot be opened.
std::unique_ptr<UsbTransport> Ds2490Emulator::open()
{
    ++m_opens;
    return std::make_unique<EmulatedTransport>(shared_from_this(), m_generation);
}

// Shared by construction, plugging in and RESET_DEVICE. It clears the bridge's own state, a hang
// included, but not the faults a test has set up, such as m_stuck, m_shorted or m_misreads. The
// emulated time runs on.
void Ds2490Emulator::powerOn()
{
    m_pulseEnable = 0;
    m_speedChangeEnable = 0;
    m_speed = kSpeedRegular;
    // Being finite, this default does not keep the bridge busy; only a duration of 0 does (see
    // startPullup()).
    m_pullupDuration = 0x20; // 512 ms
    m_programDuration = 0;
    m_slewRate = 0;
    m_write1Low = 0;
    m_sampleOffset = 0;
    m_commandInProgress = 0;
    m_lineFreeUs = m_nowUs; // a command still running on the line ends
    m_outFifo.clear();
    m_inFifo.clear();
    m_inReadyUs.clear();
    m_results.clear();
    m_queued.clear();
    m_bulkInHalted = false;
    m_hung = false;
    m_ep0f = false;
    if (m_spuActive)
        endPullup("device reset");
}

// m_nowUs is not set back, because the ready times in m_inReadyUs and m_lineFreeUs are on the same
// scale; the start of the measurement moves instead. Reading the clock again keeps time that
// passed before this call out of the next tick().
void Ds2490Emulator::clearTransfers()
{
    m_transfers = Transfers();
    m_startUs = m_nowUs;
    m_lastClockMs = vl::Clock::instance().currentMSecsSinceEpoch();
}

// Adds what the program's clock moved since the last call plus 1 ms for the transfer itself: a
// clock gone from 5000 to 5003 ms gives 3000 + 1000 = 4000 us. The fixed part lets a polling loop
// get ahead even when the clock stands still.
void Ds2490Emulator::tick()
{
    const qint64 clockMs = vl::Clock::instance().currentMSecsSinceEpoch();
    // A negative m_lastClockMs means there is no earlier reading to compare with, and a clock that
    // was set back adds nothing.
    if (m_lastClockMs >= 0 && clockMs > m_lastClockMs)
        m_nowUs += (clockMs - m_lastClockMs) * 1000;
    m_lastClockMs = clockMs;
    m_nowUs += 1000;
}

// Counts the leading bytes whose time has come. Stopping at the first later one is enough because
// pushIn() files times in rising order: at 5000 us, times of 4000, 5000 and 6200 give 2.
int Ds2490Emulator::readyInFifo() const
{
    const auto ready = std::find_if(m_inReadyUs.begin(), m_inReadyUs.end(),
                                    [this](qint64 t) { return t > m_nowUs; });
    return static_cast<int>(ready - m_inReadyUs.begin());
}

// Runs one bus primitive and books the line time it took. The work starts when the line is free,
// or now if it already is: with m_nowUs 1000, m_lineFreeUs 1500 and 560 us of traffic the line is
// free at 2060. Commands sent in quick succession thus queue up in time although the bus has
// already run them. A failed primitive's time counts as well.
template <typename Primitive>
int Ds2490Emulator::onLine(Primitive primitive)
{
    const qint64 before = m_bus->time().trafficMicros();
    const int line = primitive();
    m_lineFreeUs = std::max(m_lineFreeUs, m_nowUs) + (m_bus->time().trafficMicros() - before);
    return line;
}

// Every transfer passes here exactly once, since the call both advances time and counts down the
// planned unplug. With m_unplugAt at 3, two transfers go through and the third finds the bridge
// gone.
bool Ds2490Emulator::transferAllowed(int generation)
{
    tick();
    if (m_plugged && m_unplugAt > 0 && --m_unplugAt == 0)
        unplug();
    return m_plugged && generation == m_generation;
}

int Ds2490Emulator::control(int generation, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                            uint8_t *data, uint16_t length)
{
    // Counted before the check, so transfers to an unplugged bridge show up in the counters too.
    ++m_transfers.control;
    if (!transferAllowed(generation))
        return kUsbErrorNoDevice;
    if (requestType == kRequestIn && request == kControlCmd && value == kGetCommCmds) {
        Q_UNUSED(data);
        Q_UNUSED(length);
        note(QStringLiteral("GET_COMM_CMDS"));
        return 0; // nothing is queued that we could report
    }
    // The commands handled below carry their arguments in value and index, so a data stage or
    // another request type is answered with a stall.
    if (requestType != kRequestOut || length != 0) {
        note(QStringLiteral("STALL request %1").arg(hex2(requestType)));
        return kUsbErrorPipe;
    }
    switch (request) {
    case kControlCmd:
        return controlCommand(value);
    case kModeCmd:
        return modeCommand(value, index);
    case kCommCmd:
        return commCommand(value, index);
    default:
        note(QStringLiteral("STALL request %1").arg(request));
        return kUsbErrorPipe;
    }
}

int Ds2490Emulator::controlCommand(uint16_t value)
{
    switch (value) {
    case kResetDevice:
        note(QStringLiteral("RESET_DEVICE"));
        powerOn();
        return 0;
    case kStartExe: {
        note(QStringLiteral("START_EXE"));
        // The queue is taken out before it runs, and cleared explicitly because a moved-from
        // container has no guaranteed contents. Commands run in the order they were queued.
        const auto queued = std::move(m_queued);
        m_queued.clear();
        for (const auto &command : queued)
            execute(command.first, command.second);
        return 0;
    }
    case kResumeExe:
        note(QStringLiteral("RESUME_EXE"));
        return 0;
    // Both halts act alike here: they end an infinite pull-up. A hung bridge stays hung, since
    // m_hung is only cleared by powerOn(), and line time already booked still has to pass.
    case kHaltExeIdle:
    case kHaltExeDone:
        note(value == kHaltExeIdle ? QStringLiteral("HALT_EXE_IDLE") : QStringLiteral("HALT_EXE_DONE"));
        if (m_spuActive)
            endPullup("halted");
        m_commandInProgress = 0;
        return 0;
    case kFlushCommCmds:
        note(QStringLiteral("FLUSH_COMM_CMDS"));
        m_queued.clear();
        return 0;
    case kFlushRcvBuffer:
        note(QStringLiteral("FLUSH_RCV_BUFFER"));
        // Bytes and ready times are parallel lists and have to be cleared, trimmed and erased
        // together, or readyInFifo() would count bytes that are not there.
        m_inFifo.clear();
        m_inReadyUs.clear();
        return 0;
    case kFlushXmtBuffer:
        note(QStringLiteral("FLUSH_XMT_BUFFER"));
        m_outFifo.clear();
        return 0;
    default:
        note(QStringLiteral("STALL control %1").arg(value));
        return kUsbErrorPipe;
    }
}

int Ds2490Emulator::modeCommand(uint16_t value, uint16_t index)
{
    const char *name = modeName(value);
    if (!name) {
        note(QStringLiteral("STALL mode %1").arg(value));
        return kUsbErrorPipe;
    }
    // The trace shows the low byte of the setting only, as does the status packet, while the
    // member keeps all 16 bits.
    note(QStringLiteral("MODE %1 %2").arg(QLatin1String(name), hex2(index)));
    switch (value) {
    case kModePulseEnable:
        m_pulseEnable = index;
        break;
    case kModeSpeedChangeEnable:
        m_speedChangeEnable = index;
        break;
    case kModeSpeed:
        m_speed = index;
        break;
    case kModeStrongPullupDuration:
        m_pullupDuration = index;
        break;
    case kModePulldownSlewRate:
        m_slewRate = index;
        break;
    case kModeProgPulseDuration:
        m_programDuration = index;
        break;
    case kModeWrite1LowTime:
        m_write1Low = index;
        break;
    case kModeSampleOffset:
        m_sampleOffset = index;
        break;
    }
    return 0;
}

// Checks the command before looking at its flags, so an unknown one stalls even if it was only
// meant to be queued. Without the immediate flag a command waits in m_queued until START_EXE and
// touches neither bus nor FIFOs before then.
int Ds2490Emulator::commCommand(uint16_t value, uint16_t index)
{
    const uint16_t command = value & kCommandMask;
    if (command != kCmdReset && command != kCmdBitIo && command != kCmdByteIo && command != kCmdBlockIo
        && command != kCmdSetDuration && command != kCmdPulse && command != kCmdSearchAccess) {
        note(QStringLiteral("STALL comm %1").arg(value, 4, 16, QLatin1Char('0')));
        return kUsbErrorPipe;
    }
    if (!(value & kFlagIm)) {
        m_queued.emplace_back(value, index);
        return 0;
    }
    execute(value, index);
    return 0;
}

// One command of the line. An infinite strong pull-up keeps the bridge busy until halted;
// a finite one is not timed here: the bus holds it until the next slot.
void Ds2490Emulator::execute(uint16_t value, uint16_t index)
{
    const uint16_t command = value & kCommandMask;
    const bool bit3 = value & kFlagBit3;
    // Once hung, the bridge still accepts commands but runs none. Each one replaces
    // m_commandInProgress, so the status names the latest. m_hangNext is used up by the command
    // that starts the hang.
    if (m_hung || m_hangNext) {
        m_hangNext = false;
        m_hung = true;
        m_commandInProgress = value;
        note(QStringLiteral("hangs at %1").arg(value, 4, 16, QLatin1Char('0')));
        return;
    }
    // Clearing comes before the command runs, so that what is read afterwards belongs to this
    // command. A BLOCK_IO with this flag therefore finds no bytes to send.
    if (value & kFlagF) {
        m_inFifo.clear();
        m_inReadyUs.clear();
        if (command != kCmdSearchAccess) // its start path is waiting in the out FIFO
            m_outFifo.clear();
        m_results.clear();
    }
    // SET_DURATION is left out because it makes no traffic: it changes the duration without ending
    // a pull-up that is on.
    const bool lineCommand = command == kCmdReset || command == kCmdBitIo || command == kCmdByteIo
                             || command == kCmdBlockIo || command == kCmdPulse || command == kCmdSearchAccess;
    if (lineCommand && m_spuActive)
        endPullup("next command");

    switch (command) {
    case kCmdReset: {
        // The speed in index counts only if the host enabled speed changes beforehand. Here
        // m_speed is merely reported back in the status packet; the bus calls are the same at
        // every speed.
        if (bit3 && m_speedChangeEnable)
            m_speed = index;
        uint8_t code = 0;
        if (m_shorted) {
            code = kResultSh;
        } else {
            const int presence = onLine([this] { return m_bus->reset(); });
            // A failed bus reset (negative) is reported like an empty line, unlike in
            // searchAccess(), where it hangs the bridge.
            if (presence <= 0)
                code = kResultNrs;
            else if (m_alarming)
                code = kResultApp;
        }
        note(QStringLiteral("RESET%1 -> %2")
                 .arg(bit3 ? QStringLiteral(" SE %1").arg(index) : QString(),
                      code == kResultSh ? QStringLiteral("short")
                          : code == kResultNrs ? QStringLiteral("no presence")
                          : code == kResultApp ? QStringLiteral("alarming presence")
                                               : QStringLiteral("presence")));
        // A reset that went well leaves a result byte only when the host asked for notification;
        // problem codes are reported either way.
        if (code || (value & kFlagNtf))
            m_results.push_back(code);
        break;
    }
    case kCmdBitIo: {
        // A shorted line reads 0 without the bus being called, so it takes no line time. A
        // negative answer means the slot failed: then no byte is filed and no pull-up starts.
        const int line = m_shorted ? 0 : onLine([&] { return m_bus->touchBit(bit3 ? 1 : 0); });
        note(QStringLiteral("BIT_IO %1%2 -> %3")
                 .arg(bit3 ? 1 : 0)
                 .arg((value & kFlagSpu) ? QStringLiteral(" SPU") : QString())
                 .arg(line));
        if (line >= 0 && !(value & kFlagIcp))
            pushIn(static_cast<uint8_t>(line));
        if (line >= 0 && (value & kFlagSpu))
            startPullup();
        break;
    }
    case kCmdByteIo: {
        const int line = m_shorted ? 0
                                   : onLine([&] { return m_bus->touchByte(static_cast<uint8_t>(index & 0xFF)); });
        note(QStringLiteral("BYTE_IO %1%2 -> %3")
                 .arg(hex2(index), (value & kFlagSpu) ? QStringLiteral(" SPU") : QString(),
                      line < 0 ? QStringLiteral("failed") : hex2(line)));
        // With the ICP flag the slots still run, but the byte read is dropped, so the host must
        // not wait for it.
        if (line >= 0 && !(value & kFlagIcp))
            pushIn(static_cast<uint8_t>(line));
        if (line >= 0 && (value & kFlagSpu))
            startPullup();
        break;
    }
    case kCmdBlockIo: {
        note(QStringLiteral("BLOCK_IO %1").arg(index));
        // Ends at the requested count or when the out FIFO runs dry, whichever is first: a count
        // of 5 with 3 bytes waiting sends 3. After a failure the byte in hand is gone and the rest
        // stay queued.
        for (int i = 0; i < index && !m_outFifo.empty(); ++i) {
            const uint8_t out = m_outFifo.front();
            m_outFifo.pop_front();
            const int line = m_shorted ? 0 : onLine([&] { return m_bus->touchByte(out); });
            if (line < 0) {
                note(QStringLiteral("BLOCK_IO cut off after %1").arg(i));
                break;
            }
            if (!(value & kFlagIcp))
                pushIn(static_cast<uint8_t>(line));
        }
        // Started once behind the whole block, because the bus holds the pull-up only until the
        // next slot.
        if (value & kFlagSpu)
            startPullup();
        break;
    }
    case kCmdSearchAccess:
        searchAccess(value, index);
        break;
    case kCmdSetDuration:
        note(QStringLiteral("SET_DURATION%1 %2").arg(bit3 ? QStringLiteral(" 12V") : QString(), hex2(index)));
        if (bit3)
            m_programDuration = index;
        else
            m_pullupDuration = index;
        break;
    case kCmdPulse:
        note(bit3 ? QStringLiteral("PULSE 12V") : QStringLiteral("PULSE"));
        if (!bit3)
            startPullup();
        break;
    }
    // What exceeds the FIFO is lost from the newest end, and the ready times are cut to match. The
    // check comes after the command, so a long answer is trimmed as a whole.
    if (m_inFifo.size() > static_cast<size_t>(kFifoSize)) {
        m_inFifo.resize(static_cast<size_t>(kFifoSize));
        m_inReadyUs.resize(static_cast<size_t>(kFifoSize));
    }
}

// SEARCH ACCESS with SM: passes of the search command (wIndex low byte) on the line, from the
// start path taken out of the out FIFO, each ROM and, with RTS, the discrepancies of the last
// one into the in FIFO (see the DS2490 link for how we take the real bridge to work).
// A line that fails leaves the bridge busy until a device reset.
void Ds2490Emulator::searchAccess(uint16_t value, uint16_t index)
{
    // The high byte limits the number of ROMs and the low byte is the search command: 0x02F0 asks
    // for two ROMs with command F0. A limit of 0 means all.
    const int wanted = index >> 8;
    const uint8_t searchCommand = static_cast<uint8_t>(index & 0xFF);
    uint8_t path[8] = {};
    // A short start path is filled up with zeros, which means the 0 branch at every discrepancy it
    // does not cover.
    for (uint8_t &byte : path) {
        if (m_outFifo.empty())
            break;
        byte = m_outFifo.front();
        m_outFifo.pop_front();
    }
    // Done after the bytes were taken, so the quirk leaves no path behind in the out FIFO for a
    // later block to send.
    if (m_searchQuirk == SearchQuirk::StartPathIgnored)
        std::fill(std::begin(path), std::end(path), uint8_t(0));
    note(QStringLiteral("SEARCH_ACCESS %1 wanted %2%3%4")
             .arg(hex2(searchCommand))
             .arg(wanted)
             .arg((value & kFlagRst) ? QStringLiteral(" RST") : QString(),
                  (value & kFlagSm) ? QString() : QStringLiteral(" (access not emulated)")));
    // Bits are numbered from the lowest of the first byte, the order they travel on the line: bit
    // 10 is bit 2 of byte 1.
    const auto bitOf = [](const uint8_t *bytes, int bit) { return (bytes[bit / 8] >> (bit % 8)) & 1; };
    // ROMs already filed stay readable; the bridge just never becomes idle again until powerOn().
    const auto hang = [this, value] {
        m_hung = true;
        m_commandInProgress = value;
        note(QStringLiteral("search: the line failed"));
    };
    if (m_strayByte) {
        m_strayByte = false;
        note(QStringLiteral("search: a stray byte"));
        pushIn(0x5A);
    }
    // Whether this command's answer carries a misread is settled at the pass that finds its
    // ROM (-1: not yet).
    std::vector<int> misreadHere(m_misreads.size(), -1);
    // Counted per search command, not per pass, and also used up when the command ends without
    // sending a map.
    const bool mapBitLost = m_mapLossEvery || (m_mapLossIn > 0 && --m_mapLossIn == 0);
    int found = 0;
    for (bool first = true;; first = false) {
        // The first pass resets the line only if the host asked for it. Later passes have to,
        // because the devices dropped from the previous pass listen again only after a reset.
        if (first ? (value & kFlagRst) : true) {
            if (m_shorted) {
                note(QStringLiteral("search -> short"));
                m_results.push_back(kResultSh);
                return;
            }
            const int presence = onLine([this] { return m_bus->reset(); });
            if (presence < 0)
                return hang();
            if (presence == 0) {
                note(QStringLiteral("search -> no presence"));
                m_results.push_back(kResultNrs);
                return;
            }
        }
        if (onLine([&] { return m_bus->touchByte(searchCommand); }) < 0)
            return hang();
        uint8_t rom[8] = {};
        uint8_t discrepancies[8] = {};
        // One more than the bit number, so that 0 can mean no 0 branch was taken at a discrepancy.
        int lastZero = 0;
        for (int bit = 0; bit < 64; ++bit) {
            // Devices send the bit and then its complement, and a 0 wins on the line. So 0,1 or
            // 1,0 is a bit they agree on, 0,0 a discrepancy, and 1,1 means nobody answers.
            const int a = onLine([this] { return m_bus->touchBit(1); });
            const int b = a < 0 ? -1 : onLine([this] { return m_bus->touchBit(1); });
            if (a < 0 || b < 0)
                return hang();
            if (a == 1 && b == 1) {
                note(QStringLiteral("search -> no answer at bit %1").arg(bit));
                m_results.push_back(kResultNrs);
                return;
            }
            int taken = a;
            if (a == b) {
                discrepancies[bit / 8] = static_cast<uint8_t>(discrepancies[bit / 8] | (1 << (bit % 8)));
                // Only the path decides here. Where it takes the 0 branch, the 1 branch is still
                // to be visited, and the last such place is where the next pass turns off.
                taken = bitOf(path, bit);
                if (!taken)
                    lastZero = bit + 1;
            }
            // Writing the bit silences the devices that have the other value, which narrows the
            // search to one ROM after 64 bits.
            if (onLine([&] { return m_bus->touchBit(taken); }) < 0)
                return hang();
            rom[bit / 8] = static_cast<uint8_t>(rom[bit / 8] | (taken << (bit % 8)));
        }
        // Damage goes into this copy only. The true ROM still steers the next pass, so a misread
        // changes what the host is told and not which devices are found.
        uint8_t sent[8];
        std::copy(std::begin(rom), std::end(rom), std::begin(sent));
        QString damage;
        // Counts passes, across commands. If no bit from m_flipFrom on is free of a discrepancy,
        // the flip is used up without effect.
        if (m_flipEvery || (m_flipIn > 0 && --m_flipIn == 0)) {
            for (int bit = std::max(m_flipFrom, 0); bit < 64; ++bit) {
                if (!bitOf(discrepancies, bit)) {
                    sent[bit / 8] = static_cast<uint8_t>(sent[bit / 8] ^ (1 << (bit % 8)));
                    damage = QStringLiteral(" (bit %1 flipped)").arg(bit);
                    break;
                }
            }
        }
        for (size_t i = 0; i < m_misreads.size(); ++i) {
            Misread &misread = m_misreads[i];
            if (!std::equal(std::begin(rom), std::end(rom), misread.rom.begin()))
                continue;
            // Settled once per command, so that skip and answers count commands that find the ROM:
            // with skip 1 and answers 2, the first answer is right, the next two are misread and
            // later ones are right again.
            if (misreadHere[i] < 0) {
                misreadHere[i] = misread.skip == 0 && misread.answers > 0;
                if (misread.skip > 0)
                    --misread.skip;
                else if (misread.answers > 0)
                    --misread.answers;
            }
            if (misreadHere[i] > 0) {
                sent[misread.bit / 8] = static_cast<uint8_t>(sent[misread.bit / 8] ^ (1 << (misread.bit % 8)));
                damage = QStringLiteral(" (bit %1 flipped)").arg(misread.bit);
            }
        }
        for (int copies = m_searchQuirk == SearchQuirk::RomsRepeated ? 2 : 1; copies > 0; --copies) {
            for (uint8_t byte : sent)
                pushIn(byte);
        }
        // Counts passes rather than ROMs filed, so the repeated copies do not use up the wanted
        // number.
        ++found;
        QString text;
        for (uint8_t byte : rom)
            text += hex2(byte);
        note(QStringLiteral("search -> %1%2").arg(text, damage));
        if (lastZero == 0)
            break; // the last device
        // Reached only when devices remain beyond the limit. The map then follows as 8 more bytes,
        // so two wanted ROMs give 24 bytes instead of 16, and a host can tell from the length that
        // the search can go on.
        if (wanted != 0 && found >= wanted) {
            if ((value & kFlagRts) && m_searchQuirk != SearchQuirk::MapMissing) {
                if (mapBitLost && bitOf(discrepancies, m_mapBitLost)) {
                    discrepancies[m_mapBitLost / 8] = static_cast<uint8_t>(discrepancies[m_mapBitLost / 8]
                                                                           & ~(1 << (m_mapBitLost % 8)));
                    note(QStringLiteral("search: bit %1 of the map lost").arg(m_mapBitLost));
                }
                for (uint8_t byte : discrepancies)
                    pushIn(byte);
            }
            break;
        }
        // The next pass: this ROM up to its last discrepancy with the 0 branch, there 1.
        std::fill(std::begin(path), std::end(path), uint8_t(0));
        // With a last 0 branch at bit 3, lastZero is 4: bits 0 to 2 are copied, bit 3 becomes 1
        // and the higher bits stay 0, so new discrepancies further on start with their 0 branch.
        for (int bit = 0; bit < lastZero - 1; ++bit)
            path[bit / 8] = static_cast<uint8_t>(path[bit / 8] | (bitOf(rom, bit) << (bit % 8)));
        path[(lastZero - 1) / 8] = static_cast<uint8_t>(path[(lastZero - 1) / 8] | (1 << ((lastZero - 1) % 8)));
    }
    // Fewer devices than asked for is reported as a result code: three wanted and two found gives
    // it, exactly three found does not.
    if (wanted != 0 && found < wanted)
        m_results.push_back(kResultEos);
}

// The byte is ready when the line time booked so far is over, so this has to come after the
// onLine() call that produced it.
void Ds2490Emulator::pushIn(uint8_t byte)
{
    m_inFifo.push_back(byte);
    m_inReadyUs.push_back(std::max(m_lineFreeUs, m_nowUs));
}

void Ds2490Emulator::startPullup()
{
    // Without the enable bit the command still completes, but the line stays at its normal level.
    if (!(m_pulseEnable & kPulseStrongPullup)) {
        note(QStringLiteral("strong pull-up not enabled"));
        return;
    }
    m_bus->startStrongPullup();
    note(QStringLiteral("strong pull-up on"));
    m_spuActive = m_pullupDuration == 0; // a finite one is over as far as the status goes
}

// The reason appears only in the trace. Callers check m_spuActive first, so finite pull-ups, which
// never set it, are not ended here.
void Ds2490Emulator::endPullup(const char *why)
{
    m_spuActive = false;
    m_bus->normalLevel();
    note(QStringLiteral("strong pull-up off (%1)").arg(QLatin1String(why)));
}

// The hang and the infinite pull-up need the host to act, while booked line time passes by itself
// as tick() runs. The idle flag and the command in progress both follow from this.
bool Ds2490Emulator::busy() const
{
    return m_hung || m_stuck || m_spuActive || lineBusy();
}

int Ds2490Emulator::bulkOut(int generation, const uint8_t *data, int length)
{
    ++m_transfers.bulkOut;
    if (!transferAllowed(generation))
        return kUsbErrorNoDevice;
    // All or nothing: a block that would overfill the FIFO is refused whole and leaves its
    // contents alone, while one that fills it exactly is taken.
    if (m_outFifo.size() + static_cast<size_t>(std::max(0, length)) > static_cast<size_t>(kFifoSize))
        return kUsbErrorTimeout; // the bridge would not take it
    m_outFifo.insert(m_outFifo.end(), data, data + length);
    return length;
}

int Ds2490Emulator::bulkIn(int generation, uint8_t *data, int length)
{
    ++m_transfers.bulkIn;
    if (!transferAllowed(generation))
        return kUsbErrorNoDevice;
    // The single stall turns into a halt that lasts until clearHalt() or powerOn(). Waiting bytes
    // are kept and can be read afterwards.
    if (m_stallOnce) {
        m_stallOnce = false;
        m_bulkInHalted = true;
        note(QStringLiteral("STALL bulk in"));
    }
    if (m_bulkInHalted)
        return kUsbErrorPipe;
    const int ready = readyInFifo();
    // Bytes that are filed but still travelling on the line look like an empty FIFO, so the host
    // gets a timeout and may try again.
    if (ready == 0)
        return kUsbErrorTimeout;
    // Compared with the ready bytes alone: with 16 ready, a buffer of 8 fails and one of 64 gets
    // 16. The failure also discards bytes that were not ready yet.
    if (length < ready) {
        // Asking for less than it holds fails and empties the FIFO.
        m_inFifo.clear();
        m_inReadyUs.clear();
        note(QStringLiteral("bulk in overflow"));
        return kUsbErrorOverflow;
    }
    std::copy(m_inFifo.begin(), m_inFifo.begin() + ready, data);
    m_inFifo.erase(m_inFifo.begin(), m_inFifo.begin() + ready);
    m_inReadyUs.erase(m_inReadyUs.begin(), m_inReadyUs.begin() + ready);
    return ready;
}

int Ds2490Emulator::interruptIn(int generation, uint8_t *data, int length)
{
    ++m_transfers.interruptIn;
    if (!transferAllowed(generation))
        return kUsbErrorNoDevice;
    if (length < kStatusSize)
        return kUsbErrorOverflow;
    uint8_t packet[kStatusMaxSize] = {};
    packet[kStatusEnableFlags] = static_cast<uint8_t>(((m_pulseEnable & kPulseStrongPullup) ? 0x01 : 0)
                                                      | (m_speedChangeEnable ? 0x04 : 0));
    packet[kStatusSpeed] = static_cast<uint8_t>(m_speed);
    packet[kStatusPullupDuration] = static_cast<uint8_t>(m_pullupDuration);
    packet[3] = static_cast<uint8_t>(m_programDuration);
    packet[kStatusSlewRate] = static_cast<uint8_t>(m_slewRate);
    packet[kStatusWrite1Low] = static_cast<uint8_t>(m_write1Low);
    packet[kStatusSampleOffset] = static_cast<uint8_t>(m_sampleOffset);
    uint8_t flags = 0;
    if (m_spuActive)
        flags |= kStatusSpua;
    if (!busy())
        flags |= kStatusIdle;
    if (m_ep0f)
        flags |= kStatusEp0f;
    packet[kStatusFlags] = flags;
    // Only a hang reports the real command. For the other reasons to be busy BYTE_IO fills the
    // field, so a host can rely on it being set but not on which command it names.
    const uint16_t inProgress = busy() ? (m_hung ? m_commandInProgress : uint16_t(kCmdByteIo)) : 0;
    packet[kStatusCommandLow] = static_cast<uint8_t>(inProgress & 0xFF);
    packet[kStatusCommandHigh] = static_cast<uint8_t>(inProgress >> 8);
    packet[kStatusCommandFifo] = static_cast<uint8_t>(m_queued.size());
    packet[kStatusOutFifo] = static_cast<uint8_t>(m_outFifo.size());
    packet[kStatusInFifo] = static_cast<uint8_t>(readyInFifo());
    int size = kStatusSize;
    // Result codes go behind the fixed part as far as the host's buffer has room. Those delivered
    // are removed and so reported once; the rest wait for the next status read.
    const int room = std::min(length, kStatusMaxSize) - kStatusSize;
    const int codes = std::min(room, static_cast<int>(m_results.size()));
    for (int i = 0; i < codes; ++i)
        packet[size++] = m_results[static_cast<size_t>(i)];
    m_results.erase(m_results.begin(), m_results.begin() + codes);
    // Cuts one packet short after the result codes were taken out, so codes that were in it are
    // lost to the host.
    if (m_truncateStatus) {
        m_truncateStatus = false;
        size = 8;
    }
    std::copy(packet, packet + size, data);
    return size;
}

int Ds2490Emulator::clearHalt(int generation, uint8_t endpoint)
{
    ++m_transfers.clearHalt;
    if (!transferAllowed(generation))
        return kUsbErrorNoDevice;
    note(QStringLiteral("clear halt %1").arg(hex2(endpoint)));
    // Clearing another endpoint succeeds but changes nothing, as only bulk in can be halted here.
    if (endpoint == UsbTransport::kBulkIn)
        m_bulkInHalted = false;
    return 0;
}

int FakeUsbBackend::count()
{
    return static_cast<int>(std::count_if(m_bridges.begin(), m_bridges.end(),
                                          [](const std::shared_ptr<Ds2490Emulator> &b) { return b->plugged(); }));
}

// The index counts plugged bridges only, to match count(): with the first of three unplugged,
// index 1 opens the third. Indexes therefore shift when a bridge is unplugged.
std::unique_ptr<UsbTransport> FakeUsbBackend::open(int index, int *error)
{
    int seen = 0;
    for (const auto &bridge : m_bridges) {
        if (!bridge->plugged())
            continue;
        if (seen++ != index)
            continue;
        // A bridge with an open error still takes up its index; the search does not move on to the
        // next one.
        if (bridge->openError() < 0) {
            *error = bridge->openError();
            return nullptr;
        }
        *error = 0;
        return bridge->open();
    }
    *error = kUsbErrorNoDevice;
    return nullptr;
}

} // namespace testbridge
