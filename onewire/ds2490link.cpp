#include "onewire/ds2490link.h"

#include "onewire/adapterproblems.h"
#include "onewire/ds2490.h"
#include "onewire/romcommands.h"
#include "onewire/tmex.h"
#include "onewire/trace.h"
#include "onewire/usbtransport.h"

#include <algorithm>
#include <chrono>

namespace onewire {

using namespace ds2490;

namespace {

// Real time, never the program's clock: the bridge works on its own time, and a test's
// virtual clock must not move (or count waits) because a bridge was polled.
class Deadline
{
public:
    explicit Deadline(qint64 ms)
        : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms))
    {
    }
    bool passed() const { return std::chrono::steady_clock::now() > m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};

// A control transfer as the trace shows it. BYTE I/O carries a byte of the line in its
// index and BIT I/O a bit in its value: they show in the exchange's own line, where the
// line's count allows.
QString controlText(uint8_t request, uint16_t value, uint16_t index, bool bitShown)
{
    const uint16_t command = request == kCommCmd ? value & kCommandMask : 0;
    const bool byteHidden = command == kCmdByteIo;
    const bool bitHidden = command == kCmdBitIo && !bitShown;
    const QString hex4 = QStringLiteral("%1");
    return QStringLiteral("control request %1 value %2 index %3")
        .arg(request)
        .arg(bitHidden ? QStringLiteral("**") : hex4.arg(value, 4, 16, QLatin1Char('0')))
        .arg(byteHidden ? QStringLiteral("**") : hex4.arg(index, 4, 16, QLatin1Char('0')));
}

// A status packet that answered `rc` (its size, or an error): the 16 registers, then the
// result codes. A packet the same as the one before (*last) while the bridge is polled
// after a command shows once.
void traceStatus(QByteArray *last, const uint8_t *packet, int rc)
{
    const QByteArray bytes(reinterpret_cast<const char *>(packet), std::max(rc, 0));
    if (rc >= 0 && bytes == *last)
        return;
    *last = bytes;
    if (rc < 0) {
        qCDebug(ds2490Trace) << "status ->" << rc;
        return;
    }
    QString text = QStringLiteral("status ") + traceHex(packet, std::min(rc, kStatusSize));
    if (rc > kStatusSize)
        text += QStringLiteral(" results ") + traceHex(packet + kStatusSize, rc - kStatusSize);
    qCDebug(ds2490Trace).noquote() << text;
}

} // namespace

Ds2490Link::Ds2490Link(std::shared_ptr<UsbTransport> usb, QString name, std::function<void()> onFailed)
    : Ds2490Link(std::move(usb), std::move(name), std::move(onFailed), Limits())
{
}

Ds2490Link::Ds2490Link(std::shared_ptr<UsbTransport> usb, QString name, std::function<void()> onFailed,
                       Limits limits)
    : m_usb(std::move(usb))
    , m_name(std::move(name))
    , m_onFailed(std::move(onFailed))
    , m_limits(limits)
{
}

Ds2490Link::~Ds2490Link()
{
    close();
}

bool Ds2490Link::setup()
{
    m_armed = false;
    if (m_unplugged || !m_usb)
        return false;
    if (initialise())
        return true;
    if (!m_unplugged) {
        reportAdapterProblem(m_name + QStringLiteral(": the DS2490 adapter fails its set-up"));
        dropAdapter();
    }
    return false;
}

// Power-on state, then our line settings; the status read back must show the ones we need.
bool Ds2490Link::initialise()
{
    m_resync = true;
    m_pullupActive = false;
    // The pulse enable stays on: it only allows the pull-up, which a command still asks for.
    const bool sent = request(kControlCmd, kResetDevice, 0)
        && request(kCommCmd, kCmdSetDuration | kFlagIm, 0) // strong pull-up until we end it
        && request(kModeCmd, kModePulseEnable, kPulseStrongPullup)
        && request(kModeCmd, kModeSpeedChangeEnable, 1)
        && request(kModeCmd, kModePulldownSlewRate, kSlewRateCode)
        && request(kModeCmd, kModeWrite1LowTime, kWrite1LowCode)
        && request(kModeCmd, kModeSampleOffset, kSampleOffsetCode)
        && request(kModeCmd, kModeSpeed, kSpeedFlexible);
    if (!sent)
        return false;
    Status status;
    const Deadline deadline(m_limits.waitLimitMs);
    for (int poll = 0;; ++poll) {
        if (!readStatus(&status, nullptr))
            return false;
        if (status.flags & kStatusIdle)
            break;
        if (poll + 1 >= m_limits.statusPolls || deadline.passed())
            return false;
    }
    // The settings the link relies on read back: flexible speed, a pull-up we end ourselves.
    const uint8_t *r = status.registers;
    if (r[kStatusSpeed] != kSpeedFlexible || r[kStatusPullupDuration] != 0 || status.inFifo != 0)
        return false;
    qCDebug(ds2490Trace) << "set up";
    m_resync = false;
    return true;
}

bool Ds2490Link::usable()
{
    if (m_unplugged || !m_usb)
        return false;
    return !m_resync || initialise();
}

bool Ds2490Link::request(uint8_t request, uint16_t value, uint16_t index)
{
    if (!m_usb)
        return false;
    const int rc = m_usb->control(kRequestOut, request, value, index, nullptr, 0, m_limits.transferTimeoutMs);
    if (ds2490Trace().isDebugEnabled()) {
        m_tracedStatus.clear(); // the polls after it show their first status
        qCDebug(ds2490Trace).noquote() << controlText(request, value, index, m_line.bitsShown()) << "->" << rc;
    }
    if (rc < 0) {
        failed(rc);
        return false;
    }
    return true;
}

bool Ds2490Link::readStatus(Status *status, std::vector<uint8_t> *results)
{
    if (!m_usb)
        return false;
    uint8_t packet[kStatusMaxSize] = {};
    const int rc = m_usb->interruptIn(packet, kStatusMaxSize, m_limits.transferTimeoutMs);
    if (ds2490Trace().isDebugEnabled())
        traceStatus(&m_tracedStatus, packet, rc);
    if (rc < 0) {
        if (rc == kUsbErrorPipe && m_usb->clearHalt(UsbTransport::kInterruptIn) == kUsbErrorNoDevice)
            failed(kUsbErrorNoDevice);
        failed(rc);
        return false;
    }
    if (rc < kStatusSize) {
        m_resync = true;
        return false;
    }
    for (int i = 0; i < kStatusSize; ++i)
        status->registers[i] = packet[i];
    status->flags = packet[kStatusFlags];
    status->inFifo = packet[kStatusInFifo];
    if (results) {
        for (int i = kStatusSize; i < rc; ++i)
            results->push_back(packet[i]);
    }
    if (status->flags & kStatusEp0f) {
        m_resync = true; // only a device reset clears it
        return false;
    }
    return true;
}

bool Ds2490Link::waitFor(int expected, bool idle, std::vector<uint8_t> *results)
{
    const Deadline deadline(m_limits.waitLimitMs);
    for (int poll = 0; poll < m_limits.statusPolls; ++poll) {
        Status status;
        if (!readStatus(&status, results))
            return false;
        const bool isIdle = status.flags & kStatusIdle;
        if (status.inFifo > expected)
            break; // more than we asked for: out of step with the bridge
        if (status.inFifo == expected && (isIdle || !idle))
            return true;
        if (isIdle)
            break; // done, but what we wait for never came
        if (deadline.passed())
            break;
    }
    qCDebug(ds2490Trace) << "the wait for" << expected << "bytes ends: out of step, or never idle";
    // Out of step, or never idle: reset and set up again before the next primitive.
    m_resync = true;
    return false;
}

int Ds2490Link::readByte()
{
    uint8_t byte = 0;
    return readBytes(&byte, 1) ? byte : -1;
}

bool Ds2490Link::readBytes(uint8_t *bytes, int count)
{
    if (!m_usb)
        return false;
    // Exactly the count the bridge holds: asking for less fails and empties its FIFO.
    return bulkDone(m_usb->bulkIn(bytes, count, m_limits.transferTimeoutMs), count, UsbTransport::kBulkIn);
}

// The end of a bulk transfer of `count` bytes on `endpoint` that answered `rc`: a stalled
// pipe is cleared (an adapter gone meanwhile counts as unplugged), a short transfer makes
// the next primitive set the bridge up again.
bool Ds2490Link::bulkDone(int rc, int count, uint8_t endpoint)
{
    qCDebug(ds2490Trace).noquote() << (endpoint == UsbTransport::kBulkIn ? "bulk in" : "bulk out") << count
                                   << "bytes ->" << rc;
    if (rc < 0) {
        if (rc == kUsbErrorPipe && m_usb->clearHalt(endpoint) == kUsbErrorNoDevice)
            failed(kUsbErrorNoDevice);
        else
            failed(rc);
        return false;
    }
    if (rc != count) {
        m_resync = true;
        return false;
    }
    return true;
}

int Ds2490Link::exchange(uint16_t command, uint16_t index)
{
    if (!request(kCommCmd, command | kFlagIm, index) || !waitFor(1, true, nullptr))
        return -1;
    return readByte();
}

int Ds2490Link::reset()
{
    if (!usable())
        return -1;
    m_armed = false;
    lineCommandEndsPullup();
    m_line.lost(); // until the reset is known to have gone out
    std::vector<uint8_t> results;
    if (!request(kCommCmd, kCmdReset | kFlagIm | kFlagF | kFlagNtf | kFlagBit3, kSpeedFlexible)
        || !waitFor(0, true, &results))
        return -1;
    bool noPresence = false;
    for (uint8_t code : results) {
        if (code != kResultDeviceDetected)
            noPresence = noPresence || (code & kResultNrs);
    }
    if (shortReported(results))
        return -1;
    adapterWorks();
    m_line.reset();
    qCDebug(ds2490Trace) << "reset:" << (noPresence ? "no presence" : "presence");
    return noPresence ? 0 : 1; // an alarming presence pulse is a presence pulse
}

int Ds2490Link::touchBit(int bit)
{
    if (!usable())
        return -1;
    lineCommandEndsPullup();
    const int answer = exchange(kCmdBitIo | (bit ? kFlagBit3 : 0), 0);
    qCDebug(ds2490Trace).noquote() << "bit" << traceBit(bit, answer < 0 ? -1 : (answer & 1), m_line.bitsShown());
    return answer < 0 ? -1 : (answer & 1);
}

int Ds2490Link::touchByte(uint8_t byte)
{
    if (!usable())
        return -1;
    lineCommandEndsPullup();
    const int shown = m_line.take(&byte, 1);
    qCDebug(ds2490Trace).noquote() << "byte" << traceByte(byte, shown, m_armed);
    if (!m_armed)
        return tracedAnswer(ds2490Trace, exchange(kCmdByteIo, byte), shown);
    m_armed = false;
    int answer = -1;
    return tracedAnswer(ds2490Trace, startPullup(kCmdByteIo | kFlagSpu, byte, &answer) ? answer : -1, shown);
}

bool Ds2490Link::touchBlock(uint8_t *bytes, int count)
{
    return blocks(bytes, bytes, count);
}

bool Ds2490Link::writeBlock(const uint8_t *bytes, int count)
{
    return blocks(nullptr, bytes, count);
}

// Sends out[0..count) and, with `in`, puts the bytes read there (in may be out).
bool Ds2490Link::blocks(uint8_t *in, const uint8_t *out, int count)
{
    if (count <= 0)
        return count == 0;
    if (!usable())
        return false;
    lineCommandEndsPullup();
    if (m_armed || (!in && count == 1)) {
        // An armed pull-up follows the first byte, and the next command ends it; a lone
        // byte without its answer needs no block.
        if (in) {
            const int first = touchByte(out[0]);
            if (first < 0)
                return false;
            *in++ = static_cast<uint8_t>(first);
        } else if (!writeByte(out[0])) {
            return false;
        }
        ++out;
        if (--count == 0)
            return true;
        lineCommandEndsPullup();
    }
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, kFifoSize);
        if (!blockChunk(in ? in + done : nullptr, out + done, n))
            return false;
        done += n;
    }
    return true;
}

// One block transfer: the bytes into the bridge's out FIFO, BLOCK I/O, the wait until the
// bridge is done (and its in FIFO holds every byte read), then exactly those bytes back;
// without `in` the bridge keeps no read-back. A chunk that fails is not sent again: the
// line may have seen part of it.
bool Ds2490Link::blockChunk(uint8_t *in, const uint8_t *out, int count)
{
    if (!m_usb)
        return false;
    const int shown = m_line.take(out, count);
    qCDebug(ds2490Trace).noquote() << (in ? "block" : "block without the read-back")
                                   << traceBytes(out, count, shown);
    if (!bulkDone(m_usb->bulkOut(out, count, m_limits.transferTimeoutMs), count, UsbTransport::kBulkOut))
        return false;
    std::vector<uint8_t> results;
    const uint16_t command = kCmdBlockIo | kFlagIm | (in ? 0 : kFlagIcp);
    if (!request(kCommCmd, command, static_cast<uint16_t>(count)) || !waitFor(in ? count : 0, true, &results))
        return false;
    if (shortReported(results)) {
        m_resync = true;
        return false;
    }
    if (!in)
        return true;
    const bool read = readBytes(in, count);
    qCDebug(ds2490Trace).noquote() << "block read back"
                                   << (read ? traceBytes(in, count, shown) : QStringLiteral("failed"));
    return read;
}

// A byte whose answer nobody needs: nothing to fetch. Armed, the bridge holds the pull-up
// after it, and we do not wait: whoever asked for the pull-up times it from here, and the
// logger's work counts from the byte's first slot, so the pull-up lasts at least as long as
// that wait, until the next command reaches the bridge.
bool Ds2490Link::writeByte(uint8_t byte)
{
    const int shown = m_line.take(&byte, 1);
    qCDebug(ds2490Trace).noquote() << "byte without the read-back" << traceByte(byte, shown, m_armed);
    if (m_armed) {
        m_armed = false;
        return startPullup(kCmdByteIo | kFlagSpu | kFlagIcp, byte, nullptr);
    }
    std::vector<uint8_t> results;
    if (!request(kCommCmd, kCmdByteIo | kFlagIm | kFlagIcp, byte) || !waitFor(0, true, &results))
        return false;
    if (shortReported(results)) {
        m_resync = true;
        return false;
    }
    return true;
}

bool Ds2490Link::shortReported(const std::vector<uint8_t> &results)
{
    for (uint8_t code : results) {
        if (code != kResultDeviceDetected && (code & kResultSh)) {
            reportAdapterProblem(m_name + QStringLiteral(": the 1-Wire line is shorted"));
            return true;
        }
    }
    return false;
}

// The bridge itself ends a strong pull-up still on before a reset, a bit or a byte.
void Ds2490Link::lineCommandEndsPullup()
{
    m_pullupActive = false;
}

// With the pull-up duration infinite, the bridge holds the line high until we halt it or
// the next line command ends it.
bool Ds2490Link::startPullup(uint16_t command, uint16_t index, int *answer)
{
    if (!request(kCommCmd, command | kFlagIm, index))
        return false;
    m_pullupActive = true;
    if (!answer)
        return true;
    // The bridge stays busy while it holds the pull-up; the byte is there already.
    if (!waitFor(1, false, nullptr))
        return false;
    *answer = readByte();
    return *answer >= 0;
}

bool Ds2490Link::endPullup()
{
    m_pullupActive = false;
    const Deadline deadline(m_limits.waitLimitMs);
    for (int poll = 0; poll < m_limits.pullupEndPolls && !deadline.passed(); ++poll) {
        Status status;
        if (!request(kControlCmd, kHaltExeIdle, 0) || !request(kControlCmd, kResumeExe, 0)
            || !readStatus(&status, nullptr))
            return false;
        if (!(status.flags & kStatusSpua))
            return true;
    }
    m_resync = true;
    return false;
}

bool Ds2490Link::waitIdle(int polls, qint64 ms, int *inFifo, std::vector<uint8_t> *results)
{
    const Deadline deadline(ms);
    for (int poll = 0; poll < polls; ++poll) {
        Status status;
        if (!readStatus(&status, results))
            return false;
        if (status.flags & kStatusIdle) {
            *inFifo = status.inFifo;
            return true;
        }
        if (deadline.passed())
            break;
    }
    qCDebug(ds2490Trace) << "the wait until idle ends: never idle";
    m_resync = true;
    return false;
}

namespace {

bool sameState(const Link::SearchState &a, const Link::SearchState &b)
{
    return a.rom == b.rom && a.lastDiscrepancy == b.lastDiscrepancy && a.lastDevice == b.lastDevice
           && a.brokenAfter == b.brokenAfter && a.discrepancyUnknown == b.discrepancyUnknown;
}

// The ROM stands, but what came after it in the answer cannot tell its last discrepancy.
void discrepancyNotKnown(Link::SearchState *state)
{
    state->lastDiscrepancy = 0;
    state->lastDevice = false;
    state->discrepancyUnknown = true;
}

// Line time of one search pass is some 15 ms at flexible speed: the status polls (1 ms each)
// allowed for a SEARCH ACCESS grow by this much per ROM wanted.
constexpr int kSearchPollsPerRom = 20;
// The commands one step may ask along the last ROM found: each brings all but one of its
// ROMs new, so these bring the most ROMs a scan takes.
constexpr int kSearchCommandsAtMost = kScanRomsAtMost / (kRomsPerSearchAccess - 1) + 1;

QString searchAnswerText(const SearchAnswer &answer)
{
    switch (answer.outcome) {
    case SearchAnswer::Outcome::NoDevice:
        return QStringLiteral("no device");
    case SearchAnswer::Outcome::Misfit:
        return QStringLiteral("a misfit");
    case SearchAnswer::Outcome::Roms:
        break;
    }
    static const char *const after[] = {"the last device", "devices remain", "not known whether devices remain",
                                        "the pass after it found nobody",
                                        "the ROM after it out of the search's order"};
    return QStringLiteral("ROMs: %1, after the last: %2")
        .arg(answer.roms.size())
        .arg(QLatin1String(after[int(answer.after)]));
}

} // namespace

namespace ds2490 {

// How the bridge answers, as we take it to work (see Ds2490Link::searchAccess): 8 bytes per
// ROM found and, when devices remain after the last one, 8 more: a map with bit i set where
// both 0 and 1 answered at ROM bit i in the last ROM's pass. The next last discrepancy is
// then the highest i + 1 with the map's bit set and the ROM's bit 0. Only the ROMs, fewer
// than wanted, means the last ROM was the last device; as many as wanted without the map
// may mean that too, or a map that never came. NRS: a pass found nobody and brought no ROM.
// Each ROM but the last has the discrepancy where the ROM after it branched off: the first
// bit in which the two differ, where the earlier one has 0. A ROM that does not come after
// the one before it in the search's order (the same ROM again, or an earlier one) is what
// the line gives when a device leaves or comes while the command runs: the ROMs before it
// stand, and what follows is not looked at.
SearchAnswer readSearchAnswer(const std::vector<uint8_t> &bytes, const SearchPath &path, int wanted, bool noAnswer)
{
    SearchAnswer answer;
    const int count = static_cast<int>(bytes.size());
    if (count % 8 != 0 || count > (wanted + 1) * 8)
        return answer;
    const bool withMap = count / 8 == wanted + 1;
    const int roms = withMap ? wanted : count / 8;
    // A map says that devices remain, NRS that a pass found nobody; and after as many ROMs
    // as wanted the bridge starts no pass that could find nobody.
    if ((withMap || roms == wanted) && noAnswer)
        return answer;
    if (roms == 0) {
        if (noAnswer)
            answer.outcome = SearchAnswer::Outcome::NoDevice;
        return answer;
    }
    answer.roms.resize(size_t(roms));
    for (int j = 0; j < roms; ++j)
        std::copy(bytes.begin() + 8 * j, bytes.begin() + 8 * j + 8, answer.roms[size_t(j)].rom.begin());
    if (!path.leadsTo(answer.roms.front().rom))
        return SearchAnswer(); // not where the path leads
    for (size_t j = 0; j + 1 < answer.roms.size(); ++j) {
        const uint8_t *rom = answer.roms[j].rom.data();
        const uint8_t *after = answer.roms[j + 1].rom.data();
        int bit = 0;
        while (bit < 64 && bitAt(rom, bit) == bitAt(after, bit))
            ++bit;
        if (bit == 64 || bitAt(rom, bit) != 0) {
            // Not the order the search gives.
            answer.outOfOrder = answer.roms[j + 1].rom;
            answer.roms.resize(j + 1);
            discrepancyNotKnown(&answer.roms.back());
            answer.after = SearchAnswer::After::OrderBroken;
            answer.outcome = SearchAnswer::Outcome::Roms;
            return answer;
        }
        answer.roms[j].lastDiscrepancy = bit + 1;
    }
    Link::SearchState &last = answer.roms.back();
    if (withMap) {
        const uint8_t *map = bytes.data() + 8 * roms;
        for (int bit = 63; bit >= 0 && last.lastDiscrepancy == 0; --bit) {
            if (bitAt(map, bit) && !bitAt(last.rom.data(), bit))
                last.lastDiscrepancy = bit + 1;
        }
        if (last.lastDiscrepancy == 0)
            return SearchAnswer(); // devices remain, but no branch is left to them
        answer.after = SearchAnswer::After::Branch;
    } else if (noAnswer) {
        answer.after = SearchAnswer::After::NoAnswer;
    } else if (roms == wanted) {
        answer.after = SearchAnswer::After::Unknown;
    } else {
        last.lastDevice = true;
    }
    answer.outcome = SearchAnswer::Outcome::Roms;
    return answer;
}

} // namespace ds2490

Link::SearchStep Ds2490Link::searchStep(SearchState &state)
{
    if (state.lastDevice)
        return SearchStep::NoneLeft;
    if (!state.fresh() && !state.discrepancyUnknown && !m_searchAhead.empty() && sameState(state, m_searchFrom)) {
        state = m_searchAhead.front();
        m_searchAhead.erase(m_searchAhead.begin());
        m_searchFrom = state;
        qCDebug(searchTrace).noquote() << "DS2490: the next ROM found ahead" << traceHex(state.rom.data(), 8);
        return SearchStep::Found;
    }
    m_searchAhead.clear();
    return ownSearchStep(state, m_name, [this](SearchState &s) { return searchAccess(s); });
}

// The bridge's own search, as we take it to work (nothing here was tried on a real DS2490):
// - The 8 bytes of the start path go to the bulk out endpoint first; at every discrepancy
//   the bridge takes the path's bit. From a ROM found with its last discrepancy D (the
//   last bit where the 0 branch was taken), the path is that ROM up to bit D, bit D 1, the
//   bits after it 0; from the start, all 0.
// - SEARCH ACCESS with IM, SM (search only), F, RTS (the discrepancies back) and RST (a reset
//   first); wIndex the ROMs wanted in its high byte and Search ROM in its low one.
// - After each ROM the bridge goes on by itself (the path made from that ROM as above) while
//   more ROMs are wanted and devices remain, with a reset before every pass.
// - The bulk in endpoint then holds the ROMs and the map (readSearchAnswer()).
// - The result codes: NRS when the reset saw no presence pulse or nobody answered a ROM bit
//   (the pass in which that happened brings no ROM), SH a short, EOS fewer ROMs than wanted
//   (not an error here), APP and the 0xA5 of a device that appeared are not errors either.
// As many ROMs as wanted without a map leave open whether devices remain: the command is
// asked again along the last ROM, whose pass finds it again, and the passes after it the
// ROMs after it. An answer our model cannot give is a misfit (none returned): the bridge is
// set up again, and the step is taken slot by slot. So is an answer whose first new ROM
// fails its CRC or breaks the search's order, and the slot search judges the bridge by that
// ROM. A ROM that does so further on leaves the ROMs before it standing, the last of them
// with its last discrepancy not known (the ROM after it cannot tell it: a device that left
// while the command ran brings the ROM before it again); the step from that one asks along
// it, so that the bridge's own passes go on from it as the line now stands, and a ROM that
// fails again is then the first new ROM of that answer, judged as such.
Link::OwnAnswer Ds2490Link::searchAccess(SearchState &state)
{
    if (!usable())
        return {SearchStep::Failed, std::nullopt};
    m_armed = false;
    lineCommandEndsPullup();
    SearchPath path = continuingPath(state);
    // The ROMs found, from the one before this step's when it asks along that one.
    std::vector<SearchState> found;
    if (state.discrepancyUnknown) {
        found.push_back(state);
        path = pathAlong(state.rom);
    }
    const size_t known = found.size(); // ROMs found before this step
    SearchAnswer answer;
    for (int command = 0;; ++command) {
        std::vector<uint8_t> bytes;
        bool noAnswer = false;
        if (!searchCommand(path, kRomsPerSearchAccess, &bytes, &noAnswer))
            return {SearchStep::Failed, std::nullopt};
        answer = readSearchAnswer(bytes, path, kRomsPerSearchAccess, noAnswer);
        qCDebug(searchTrace).noquote() << QStringLiteral(
                                              "DS2490: SEARCH ACCESS from %1 (%2 bits fixed): %3 bytes %4%5 -> %6")
                                              .arg(traceHex(path.bits.data(), 8))
                                              .arg(path.fixedBits)
                                              .arg(bytes.size())
                                              .arg(traceHex(bytes.data(), static_cast<int>(bytes.size())))
                                              .arg(noAnswer ? QStringLiteral(", nobody answered") : QString())
                                              .arg(searchAnswerText(answer));
        if (answer.outcome == SearchAnswer::Outcome::Misfit) {
            m_resync = true;
            // The first command's first ROM, where the misfit lies in it alone, is the one
            // the line gives along the step's path.
            OwnAnswer misfit;
            if (command == 0 && known == 0 && bytes.size() >= 8) {
                std::array<uint8_t, 8> first{};
                std::copy(bytes.begin(), bytes.begin() + 8, first.begin());
                if (!path.leadsTo(first) || !romCrcSound(first))
                    misfit.misfitRom = first;
            }
            return misfit;
        }
        if (answer.outcome == SearchAnswer::Outcome::NoDevice) {
            if (found.size() == known) {
                adapterWorks();
                return {SearchStep::NoDevice, std::nullopt};
            }
            answer.after = SearchAnswer::After::NoAnswer; // the ROM asked along is gone
            break;
        }
        if (!found.empty())
            found.pop_back(); // found again first
        found.insert(found.end(), answer.roms.begin(), answer.roms.end());
        // The first ROM not to be trusted: one whose CRC fails, else one out of order.
        const auto damaged = std::find_if(found.begin(), found.end(),
                                          [](const SearchState &s) { return !romCrcSound(s.rom); });
        std::optional<std::array<uint8_t, 8>> untrusted;
        if (damaged != found.end()) {
            untrusted = damaged->rom;
            found.erase(damaged, found.end());
        } else if (answer.after == SearchAnswer::After::OrderBroken) {
            untrusted = answer.outOfOrder;
        }
        if (untrusted) {
            const bool firstNew = found.size() <= known;
            qCDebug(searchTrace).noquote()
                << "DS2490: the ROM" << traceHex(untrusted->data(), 8)
                << (romCrcSound(*untrusted) ? "is out of the search's order" : "fails its CRC")
                << (firstNew ? "- a misfit" : "- the ROMs before it stand");
            if (firstNew) {
                // A misfit, which the slot search judges by that ROM.
                m_resync = true;
                OwnAnswer misfit;
                misfit.misfitRom = untrusted;
                return misfit;
            }
            discrepancyNotKnown(&found.back());
            answer.after = SearchAnswer::After::OrderBroken;
            break;
        }
        if (answer.after != SearchAnswer::After::Unknown)
            break;
        if (command + 1 >= kSearchCommandsAtMost) {
            qCDebug(searchTrace) << "DS2490: still more ROMs after" << kSearchCommandsAtMost
                                 << "commands: a misfit";
            m_resync = true;
            return {};
        }
        path = pathAlong(found.back().rom);
    }
    adapterWorks();
    if (answer.after == SearchAnswer::After::NoAnswer)
        found.back().brokenAfter = true;
    // Asked along the ROM before this step's, and nothing after it: that ROM was the last one,
    // or the pass after it found nobody.
    if (found.size() == known)
        return {found.back().lastDevice ? SearchStep::NoneLeft : SearchStep::NoDevice, std::nullopt};
    state = found[known];
    m_searchFrom = state;
    m_searchAhead.assign(found.begin() + static_cast<std::ptrdiff_t>(known) + 1, found.end());
    return {SearchStep::Found, std::nullopt};
}

bool Ds2490Link::searchCommand(const SearchPath &path, int wanted, std::vector<uint8_t> *bytes, bool *noAnswer)
{
    const uint16_t command = kCmdSearchAccess | kFlagIm | kFlagSm | kFlagF | kFlagRts | kFlagRst;
    std::vector<uint8_t> results;
    int inFifo = 0;
    m_line.lost(); // the command's own reset and search
    if (!m_usb
        || !bulkDone(m_usb->bulkOut(path.bits.data(), 8, m_limits.transferTimeoutMs), 8, UsbTransport::kBulkOut)
        || !request(kCommCmd, command, static_cast<uint16_t>((wanted << 8) | kSearchRom))
        || !waitIdle(m_limits.statusPolls + wanted * kSearchPollsPerRom,
                     m_limits.waitLimitMs + wanted * kSearchPollsPerRom, &inFifo, &results))
        return false;
    if (shortReported(results))
        return false;
    bool odd = inFifo > kFifoSize;
    *noAnswer = false;
    for (uint8_t code : results) {
        if (code == kResultDeviceDetected)
            continue;
        *noAnswer = *noAnswer || (code & kResultNrs);
        odd = odd || (code & ~(kResultNrs | kResultApp | kResultEos));
    }
    bytes->resize(static_cast<size_t>(inFifo));
    if (odd || (inFifo > 0 && !readBytes(bytes->data(), inFifo))) {
        m_resync = true;
        return false;
    }
    return true;
}

// One SEARCH ACCESS that wants one ROM, with the ROM as its start path: at every discrepancy
// the bridge takes the ROM's bit, elsewhere the bit the devices share, so the ROM it brings
// is the one asked for when that device is on the line. Only that answer is trusted, and
// only with the map that follows it and no discrepancy there in the ROM's CRC byte, which no
// device gives: a line held low makes every bit one, and the bridge then brings the path
// sent, which the map alone tells apart (a bit of it lost on its way changes nothing else).
// So the ROM without a map (one that took 1 at every branch, or a bridge that leaves the map
// out) is taken again slot by slot, as is all else: an answer our model cannot give, another
// ROM (whose CRC fails: a bit misread on its way into the in FIFO; or a sound one, which a
// bridge that starts every command from the first ROM brings for every ROM but that one),
// and no ROM at all. The ROMs found ahead stay: the verify does not touch the search they
// came from.
Link::RomCheck Ds2490Link::verifyRom(const std::array<uint8_t, 8> &rom)
{
    if (!usable())
        return RomCheck::Failed;
    m_armed = false;
    lineCommandEndsPullup();
    std::vector<uint8_t> bytes;
    bool noAnswer = false;
    if (!searchCommand(pathAlong(rom), 1, &bytes, &noAnswer))
        return RomCheck::Failed;
    std::array<uint8_t, 8> found{};
    std::array<uint8_t, 8> map{};
    if (bytes.size() >= 8)
        std::copy(bytes.begin(), bytes.begin() + 8, found.begin());
    if (bytes.size() >= 16)
        std::copy(bytes.begin() + 8, bytes.begin() + 16, map.begin());
    qCDebug(searchTrace).noquote() << "DS2490: verify of" << traceHex(rom.data(), 8) << "->"
                                   << (bytes.empty() ? QStringLiteral("no ROM") : traceHex(found.data(), 8))
                                   << (bytes.size() >= 16 ? QStringLiteral("map ") + traceHex(map.data(), 8)
                                                          : QString())
                                   << (noAnswer ? QStringLiteral(", nobody answered") : QString());
    if (!noAnswer && bytes.size() == 16 && found == rom && !branchInCrcByte(map)) {
        adapterWorks();
        return RomCheck::OnTheLine;
    }
    qCDebug(searchTrace) << "DS2490: the verify is taken again slot by slot";
    const bool fits = (bytes.empty() && noAnswer) || (!noAnswer && (bytes.size() == 8 || bytes.size() == 16));
    if (fits && (bytes.empty() || romCrcSound(found)))
        adapterWorks();
    else
        m_resync = true;
    return slotVerify(rom);
}

bool Ds2490Link::setLevel(Level level)
{
    switch (level) {
    case Level::StrongPullupAfterByte:
        if (m_unplugged || !m_usb)
            return false;
        m_armed = true;
        return true;
    case Level::StrongPullupNow:
        m_armed = false;
        if (!usable())
            return false;
        return m_pullupActive || startPullup(kCmdPulse, 0, nullptr);
    case Level::Normal:
        break;
    }
    m_armed = false;
    if (!usable())
        return false;
    return !m_pullupActive || endPullup();
}

void Ds2490Link::close()
{
    m_armed = false;
    m_searchAhead.clear();
    if (!m_pullupActive || m_unplugged || !m_usb)
        return;
    // A bridge out of step is set up again, and the device reset of that ends the pull-up.
    if (m_resync)
        initialise();
    else
        endPullup();
}

int Ds2490Link::failed(int error)
{
    if (error != kUsbErrorNoDevice) {
        m_resync = true;
        return -1;
    }
    if (!m_unplugged) {
        m_unplugged = true;
        reportAdapterProblem(m_name + QStringLiteral(": the DS2490 adapter was unplugged"));
        dropAdapter();
    }
    return -1;
}

void Ds2490Link::dropAdapter()
{
    m_usb.reset();
    if (m_onFailed) {
        auto onFailed = std::move(m_onFailed);
        m_onFailed = nullptr;
        onFailed();
    }
}

} // namespace onewire
