#include "onewire/ds2480blink.h"

#include "foundation/core/clock.h"
#include "onewire/adapterproblems.h"
#include "onewire/ds2480b.h"
#include "onewire/romcommands.h"
#include "onewire/serialport.h"
#include "onewire/trace.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <deque>
#include <vector>

namespace onewire {

using namespace ds2480b;

namespace {

bool pulseAnswer(uint8_t answer)
{
    return (answer & 0xE0) == 0xE0;
}

uint8_t rateCode(int bitsPerSecond)
{
    switch (bitsPerSecond) {
    case 19200:
        return kBaud19200;
    case 57600:
        return kBaud57600;
    case 115200:
        return kBaud115200;
    default:
        return kBaud9600;
    }
}

const char *resultText(SerialPort::Result result)
{
    switch (result) {
    case SerialPort::Result::Ok:
        return "ok";
    case SerialPort::Result::Timeout:
        return "timeout";
    case SerialPort::Result::Gone:
        return "gone";
    case SerialPort::Result::Failed:
        break;
    }
    return "failed";
}

// What a serial exchange brought: the first `shown` of the `count` answers, or how it ended.
QString answerText(SerialPort::Result result, const uint8_t *answers, int count, int shown)
{
    if (result != SerialPort::Result::Ok)
        return QLatin1String(resultText(result));
    return count == 0 ? QStringLiteral("ok") : traceBytes(answers, count, shown);
}

// A streamed sequence as the trace shows it: the command and mode bytes, and each run of
// data bytes as its count (they show in the exchange's own line, where the line's count
// allows).
template <typename Sequence>
QString sequenceText(const Sequence &sequence)
{
    QStringList parts;
    int data = 0;
    for (const auto &w : sequence) {
        if (w.data) {
            ++data;
            continue;
        }
        if (data > 0)
            parts << QStringLiteral("[%1 data]").arg(data);
        data = 0;
        parts << traceHex(&w.byte, 1);
    }
    if (data > 0)
        parts << QStringLiteral("[%1 data]").arg(data);
    return parts.join(QLatin1Char(' '));
}

} // namespace

Ds2480bLink::Ds2480bLink(std::unique_ptr<SerialPort> port, QString name)
    : Ds2480bLink(std::move(port), std::move(name), Limits())
{
}

Ds2480bLink::Ds2480bLink(std::unique_ptr<SerialPort> port, QString name, Limits limits)
    : m_port(std::move(port))
    , m_name(std::move(name))
    , m_limits(limits)
{
}

Ds2480bLink::~Ds2480bLink()
{
    close();
}

bool Ds2480bLink::setup()
{
    m_armed = false;
    if (m_unplugged || !m_port)
        return false;
    // A bridge just powered from the line may miss the first break.
    for (int attempt = 0; attempt < 2 && !m_unplugged; ++attempt) {
        if (detect())
            return true;
    }
    if (!m_unplugged)
        reportAdapterProblem(m_name + QStringLiteral(": no DS2480B adapter answers"));
    return false;
}

// The set-up at 9600 bit/s, then the faster rate. A bridge that does not take it is set up
// again at 9600 bit/s (a break brings it back there whatever it made of the change), and the
// link stays at that rate from then on.
bool Ds2480bLink::detect()
{
    if (!detectAtBaseRate())
        return false;
    if (m_rateRefused || rateCode(m_limits.bitsPerSecond) == kBaud9600)
        return true;
    if (raiseRate())
        return true;
    if (m_unplugged)
        return false;
    m_rateRefused = true;
    reportAdapterProblem(m_name + QStringLiteral(": the DS2480B adapter stays at 9600 bit/s"));
    qCDebug(ds2480bTrace) << "the adapter did not take" << m_limits.bitsPerSecond << "bit/s: set up again at 9600";
    return detectAtBaseRate();
}

// Write the new rate (its answer comes at that rate already), let it pass, switch the line,
// then the rate read back at the new rate must be the one written.
bool Ds2480bLink::raiseRate()
{
    m_resync = true;
    const uint8_t code = rateCode(m_limits.bitsPerSecond);
    if (!commandNoAnswer(writeParameter(kParamBaudRate, code)) || !settle(kRateSettleMs))
        return false;
    const bool configured = m_port->configure(m_limits.bitsPerSecond);
    qCDebug(ds2480bTrace) << "serial line to" << m_limits.bitsPerSecond
                          << "bit/s:" << (configured ? "ok" : "failed");
    if (!configured)
        return failed(false) == 0;
    m_bitsPerSecond = m_limits.bitsPerSecond;
    uint8_t answer = 0;
    const uint8_t readRate = readParameter(kParamBaudRate);
    const SerialPort::Result wrote = m_port->write(&readRate, 1, m_limits.answerTimeoutMs);
    const SerialPort::Result read = wrote == SerialPort::Result::Ok
                                        ? m_port->read(&answer, 1, m_limits.answerTimeoutMs)
                                        : wrote;
    qCDebug(ds2480bTrace).noquote() << "serial" << traceHex(&readRate, 1) << "->"
                                    << answerText(read, &answer, 1, 1);
    if (read == SerialPort::Result::Gone)
        return failed(true) == 0;
    if (read != SerialPort::Result::Ok || (answer & 0xF1) != 0 || ((answer >> 1) & 0x07) != code)
        return false;
    qCDebug(ds2480bTrace) << "set up at" << m_bitsPerSecond << "bit/s";
    m_resync = false;
    return true;
}

// Break (master reset, command mode, 9600 bit/s), the calibration byte, our line settings,
// then the baud rate read back and one bit slot as a check.
bool Ds2480bLink::detectAtBaseRate()
{
    m_resync = true;
    m_mode = Mode::Command;
    m_pullupActive = false;
    m_bitsPerSecond = kBitsPerSecond;
    const bool configured = m_port->configure(kBitsPerSecond);
    qCDebug(ds2480bTrace) << "serial line to" << kBitsPerSecond << "bit/s:" << (configured ? "ok" : "failed");
    if (!configured)
        return failed(false) == 0;
    const SerialPort::Result broke = m_port->sendBreak();
    qCDebug(ds2480bTrace) << "break:" << resultText(broke);
    if (broke != SerialPort::Result::Ok)
        return failed(broke == SerialPort::Result::Gone) == 0;
    if (!settle(kBreakSettleMs))
        return false;
    m_port->discardInput();
    const uint8_t calibration = kCalibration;
    const SerialPort::Result wrote = m_port->write(&calibration, 1, m_limits.answerTimeoutMs);
    qCDebug(ds2480bTrace).noquote() << "serial" << traceHex(&calibration, 1)
                                    << "(calibration):" << resultText(wrote);
    if (wrote != SerialPort::Result::Ok)
        return failed(wrote == SerialPort::Result::Gone) == 0;
    if (!settle(kCalibrationSettleMs))
        return false;
    m_port->discardInput();

    const uint8_t settings[] = {writeParameter(kParamPulldownSlewRate, kSlewRateCode),
                                writeParameter(kParamWrite1Low, kWrite1LowCode),
                                writeParameter(kParamSampleOffset, kSampleOffsetCode)};
    for (uint8_t byte : settings) {
        uint8_t answer = 0;
        if (!command(byte, &answer))
            return false;
        if (answer != (byte & 0xFE))
            return implausible() == 0;
    }
    uint8_t answer = 0;
    if (!command(readParameter(kParamBaudRate), &answer))
        return false;
    if ((answer & 0xF1) != 0 || ((answer >> 1) & 0x07) != kBaud9600)
        return implausible() == 0;
    if (!command(kBitFlexible | kValueBit, &answer))
        return false;
    if ((answer & 0xF0) != 0x90)
        return implausible() == 0;
    qCDebug(ds2480bTrace) << "the adapter answers at" << kBitsPerSecond << "bit/s";
    m_resync = false;
    return true;
}

bool Ds2480bLink::settle(int ms)
{
    const SerialPort::Result drained = m_port->drain();
    if (drained != SerialPort::Result::Ok)
        return failed(drained == SerialPort::Result::Gone) == 0;
    vl::Clock::instance().waitMs(ms);
    return true;
}

bool Ds2480bLink::usable()
{
    if (m_unplugged || !m_port)
        return false;
    return !m_resync || detect();
}

bool Ds2480bLink::transact(const uint8_t *bytes, int size, uint8_t *answers, int count, bool data)
{
    uint8_t out[4] = {};
    int n = 0;
    if (data != (m_mode == Mode::Data)) {
        out[n++] = data ? kDataMode : kCommandMode;
        m_mode = data ? Mode::Data : Mode::Command;
    }
    const int modeBytes = n;
    for (int i = 0; i < size && n < 4; ++i)
        out[n++] = bytes[i];
    SerialPort::Result result = m_port->write(out, n, m_limits.answerTimeoutMs);
    if (result == SerialPort::Result::Ok && count > 0)
        result = m_port->read(answers, count, m_limits.answerTimeoutMs);
    // Data bytes, and bit slots that carry one, show in the exchange's own line.
    const bool hidden = data || m_bitsHidden;
    qCDebug(ds2480bTrace).noquote() << "serial" << traceBytes(out, n, hidden ? modeBytes : n) << "->"
                                    << answerText(result, answers, count, hidden ? 0 : count);
    if (result != SerialPort::Result::Ok) {
        failed(result == SerialPort::Result::Gone);
        return false;
    }
    return true;
}

bool Ds2480bLink::command(uint8_t byte, uint8_t *answer)
{
    return transact(&byte, 1, answer, 1, false);
}

bool Ds2480bLink::commandNoAnswer(uint8_t byte)
{
    return transact(&byte, 1, nullptr, 0, false);
}

int Ds2480bLink::reset()
{
    if (!usable())
        return -1;
    m_armed = false;
    if (m_pullupActive && !endPullup())
        return -1;
    m_line.lost(); // until the reset is known to have gone out
    uint8_t answer = 0;
    if (!command(kResetFlexible, &answer))
        return -1;
    // 11 x VVV RR, VVV the chip revision (never 0).
    if ((answer & kResetAnswerMask) != kResetAnswerMask || (answer & 0x1C) == 0)
        return implausible();
    switch (answer & 0x03) {
    case kResetShort:
        reportAdapterProblem(m_name + QStringLiteral(": the 1-Wire line is shorted"));
        return -1;
    case kResetNoPresence:
        adapterWorks();
        m_line.reset();
        qCDebug(ds2480bTrace) << "reset: no presence";
        return 0;
    default: // presence, alarming presence
        adapterWorks();
        m_line.reset();
        qCDebug(ds2480bTrace) << "reset: presence";
        return 1;
    }
}

int Ds2480bLink::bitSlot(int bit, bool pullup)
{
    const uint8_t byte = static_cast<uint8_t>(kBitFlexible | (bit ? kValueBit : 0) | (pullup ? kPullupFlag : 0));
    uint8_t answer = 0;
    if (!command(byte, &answer))
        return -1;
    // The command's bits 7-2 come back, bits 1-0 both the bit read.
    if ((answer & 0xFC) != (byte & 0xFC))
        return implausible();
    switch (answer & 0x03) {
    case 0x00:
        return 0;
    case 0x03:
        return 1;
    default:
        return implausible();
    }
}

int Ds2480bLink::touchBit(int bit)
{
    if (!usable() || (m_pullupActive && !endPullup()))
        return -1;
    const int answer = bitSlot(bit, false);
    qCDebug(ds2480bTrace).noquote() << "bit" << traceBit(bit, answer, m_line.bitsShown());
    return answer;
}

int Ds2480bLink::touchByte(uint8_t byte)
{
    if (!usable() || (m_pullupActive && !endPullup()))
        return -1;
    const int shown = m_line.take(&byte, 1);
    qCDebug(ds2480bTrace).noquote() << "byte" << traceByte(byte, shown, m_armed);
    if (m_armed) {
        m_armed = false;
        return tracedAnswer(ds2480bTrace, pullupByte(byte), shown);
    }
    // In data mode a data byte 0xE3 goes twice (once would switch to command mode).
    const uint8_t twice[2] = {byte, byte};
    uint8_t answer = 0;
    if (!transact(twice, byte == kCommandMode ? 2 : 1, &answer, 1, true))
        return tracedAnswer(ds2480bTrace, -1, shown);
    return tracedAnswer(ds2480bTrace, answer, shown);
}

// One byte for the bridge's serial line: a command or mode byte answers nothing, a data byte
// (sent twice when it is 0xE3) answers once.
struct Ds2480bLink::WireByte
{
    uint8_t byte;
    bool data;
};

bool Ds2480bLink::touchBlock(uint8_t *bytes, int count)
{
    if (count <= 0)
        return count == 0;
    if (!usable() || (m_pullupActive && !endPullup()))
        return false;
    if (m_armed) {
        // The pull-up follows the first byte; the next byte ends it.
        const int first = touchByte(bytes[0]);
        if (first < 0)
            return false;
        bytes[0] = static_cast<uint8_t>(first);
        ++bytes;
        if (--count == 0)
            return true;
        if (m_pullupActive && !endPullup())
            return false;
    }
    const int shown = m_line.take(bytes, count);
    qCDebug(ds2480bTrace).noquote() << "block" << traceBytes(bytes, count, shown);
    std::vector<WireByte> sequence;
    sequence.reserve(size_t(count) + 1);
    if (m_mode != Mode::Data) {
        sequence.push_back({kDataMode, false});
        m_mode = Mode::Data;
    }
    for (int i = 0; i < count; ++i)
        sequence.push_back({bytes[i], true});
    const bool streamed = streamSequence(sequence, bytes);
    qCDebug(ds2480bTrace).noquote() << "block read back"
                                    << (streamed ? traceBytes(bytes, count, shown) : QStringLiteral("failed"));
    return streamed;
}

// Every data byte answers; the answers are read as they come and dropped.
bool Ds2480bLink::writeBlock(const uint8_t *bytes, int count)
{
    std::vector<uint8_t> run(bytes, bytes + std::max(0, count));
    return touchBlock(run.data(), count);
}

// The bridge works on one byte while it holds the next in its receive buffer; a byte that
// answers nothing is done as soon as the bridge reaches it. So at most kBytesAhead serial
// bytes are on their way that the bridge may not have reached yet, counted from the answers
// (a data byte 0xE3 counts twice). The sequence holds its own copies of the bytes, so the
// answers may go into the buffer they came from.
bool Ds2480bLink::streamSequence(const std::vector<WireByte> &sequence, uint8_t *answers)
{
    struct Pending
    {
        int wire;
        bool answers;
    };
    std::deque<Pending> pending; // sent, the bridge not known to be past them
    const auto settle = [&pending] {
        while (!pending.empty() && !pending.front().answers)
            pending.pop_front(); // the bridge is free: done at once
    };
    const auto ahead = [&pending] {
        int n = 0;
        for (const Pending &p : pending)
            n += p.wire;
        return n;
    };
    qCDebug(ds2480bTrace).noquote() << "serial stream" << sequenceText(sequence);
    size_t next = 0;
    int answered = 0;
    std::vector<uint8_t> out;
    while (next < sequence.size() || !pending.empty()) {
        out.clear();
        while (next < sequence.size()) {
            const WireByte &w = sequence[next];
            const int wire = w.data && w.byte == kCommandMode ? 2 : 1;
            if (!pending.empty() && ahead() + wire > kBytesAhead)
                break;
            out.push_back(w.byte);
            if (wire == 2)
                out.push_back(w.byte);
            pending.push_back({wire, w.data});
            settle();
            ++next;
        }
        SerialPort::Result result = out.empty() ? SerialPort::Result::Ok
                                                : m_port->write(out.data(), static_cast<int>(out.size()),
                                                                m_limits.answerTimeoutMs);
        if (result == SerialPort::Result::Ok && !pending.empty())
            result = m_port->read(&answers[answered], 1, m_limits.answerTimeoutMs);
        if (result != SerialPort::Result::Ok) {
            qCDebug(ds2480bTrace) << "serial stream:" << resultText(result) << "after" << answered << "answers";
            failed(result == SerialPort::Result::Gone);
            return false;
        }
        if (!pending.empty()) {
            ++answered;
            pending.pop_front(); // the byte that answered
            settle();
        }
    }
    return true;
}

Link::SearchStep Ds2480bLink::searchStep(SearchState &state)
{
    return ownSearchStep(state, m_name, [this](SearchState &s) { return acceleratedStep(s); });
}

namespace {

// The pass that found `rom` followed `path`: the ROM agrees with it where it is fixed, the
// bit where it branches off (the last discrepancy it continues from) is a discrepancy again,
// and every discrepancy after it took the path's branch, 0.
bool followedPath(const Link::SearchPath &path, const std::array<uint8_t, 8> &rom,
                  const std::array<uint8_t, 8> &discrepancies)
{
    if (!path.leadsTo(rom) || (path.fixedBits > 0 && !bitAt(discrepancies.data(), path.fixedBits - 1)))
        return false;
    for (int bit = path.fixedBits; bit < 64; ++bit) {
        if (bitAt(discrepancies.data(), bit) && bitAt(rom.data(), bit) != path.branchAt(bit))
            return false;
    }
    return true;
}

} // namespace

// Search ROM as a data byte, the accelerator on, the 16 bytes of the path in data mode and
// the accelerator off, after the reset. In byte k of the path and of the answer, bits 2j and
// 2j + 1 stand for ROM bit 4k + j: the host puts the branch to take at a discrepancy in the
// odd bit; the bridge answers in the even bit whether the bit was a discrepancy (or nobody
// answered) and in the odd one the branch it took.
Ds2480bLink::AcceleratorAnswer Ds2480bLink::acceleratorPass(const SearchPath &asked)
{
    AcceleratorAnswer pass;
    uint8_t path[16] = {};
    for (int bit = 0; bit < 64; ++bit)
        path[bit / 4] = static_cast<uint8_t>(path[bit / 4] | (asked.branchAt(bit) << (2 * (bit % 4) + 1)));
    std::vector<WireByte> sequence;
    if (m_mode != Mode::Data)
        sequence.push_back({kDataMode, false});
    sequence.push_back({kSearchRom, true});
    sequence.push_back({kCommandMode, false});
    sequence.push_back({kSearchOnFlexible, false});
    sequence.push_back({kDataMode, false});
    for (uint8_t byte : path)
        sequence.push_back({byte, true});
    sequence.push_back({kCommandMode, false});
    sequence.push_back({kSearchOffFlexible, false});
    uint8_t answers[17] = {};
    const bool sent = streamSequence(sequence, answers);
    m_mode = Mode::Command;
    m_line.lost(); // the search's bytes went past the count
    qCDebug(searchTrace).noquote() << "DS2480B: accelerator path" << traceHex(path, 16) << "->"
                                   << (sent ? traceHex(answers, 17) : QStringLiteral("failed"));
    // Unplugged, nothing more can be asked; an answer cut short may be asked again slot by slot.
    if (!sent) {
        pass.outcome = m_unplugged ? AcceleratorAnswer::Outcome::Failed : AcceleratorAnswer::Outcome::CutShort;
        return pass;
    }
    if (answers[0] != kSearchRom) {
        implausible();
        pass.outcome = AcceleratorAnswer::Outcome::Failed;
        return pass;
    }
    const uint8_t *bits = answers + 1;
    for (int bit = 0; bit < 64; ++bit) {
        const int taken = bitAt(bits, 2 * bit + 1);
        const int flagged = bitAt(bits, 2 * bit);
        pass.rom[size_t(bit / 8)] = static_cast<uint8_t>(pass.rom[size_t(bit / 8)] | (taken << (bit % 8)));
        pass.flags[size_t(bit / 8)] = static_cast<uint8_t>(pass.flags[size_t(bit / 8)] | (flagged << (bit % 8)));
    }
    pass.outcome = AcceleratorAnswer::Outcome::Answered;
    return pass;
}

// One pass of the accelerator along the path that continues from the state. Both answer
// bits set at the last bit means nobody answered: no device. A ROM the pass did not find
// along the path sent, one whose CRC fails, and an answer cut short (the line gave no answer
// in time) are misfits: the bridge is detected again, and the step is taken slot by slot.
Link::OwnAnswer Ds2480bLink::acceleratedStep(SearchState &state)
{
    SearchStep ended;
    if (!searchBegins(state, &ended))
        return {ended, std::nullopt};
    const SearchPath asked = continuingPath(state);
    const AcceleratorAnswer pass = acceleratorPass(asked);
    if (pass.outcome == AcceleratorAnswer::Outcome::Failed)
        return {SearchStep::Failed, std::nullopt};
    if (pass.outcome == AcceleratorAnswer::Outcome::CutShort)
        return {std::nullopt, std::nullopt};
    const std::array<uint8_t, 8> &rom = pass.rom;
    const std::array<uint8_t, 8> &discrepancies = pass.flags;
    int lastZero = 0;
    for (int bit = 0; bit < 64; ++bit) {
        if (bitAt(discrepancies.data(), bit) && !bitAt(rom.data(), bit))
            lastZero = bit + 1;
    }
    // A pass asked to take 1 at a discrepancy in the last bit answers the same as one nobody
    // answered; it is the ROM asked for when it is the last one with that bit set.
    std::array<uint8_t, 8> askedFor = state.rom;
    askedFor[7] = static_cast<uint8_t>(askedFor[7] | 0x80);
    if (pass.lastBitUnanswered() && !(state.lastDiscrepancy == 64 && rom == askedFor))
        return {SearchStep::NoDevice, std::nullopt};
    if (!followedPath(asked, rom, discrepancies) || !romCrcSound(rom)) {
        qCDebug(searchTrace).noquote() << "DS2480B: the accelerator's ROM" << traceHex(rom.data(), 8)
                                       << (romCrcSound(rom) ? "does not follow the path" : "fails its CRC");
        m_resync = true;
        return {std::nullopt, rom};
    }
    state.rom = rom;
    state.lastDiscrepancy = lastZero;
    state.lastDevice = lastZero == 0;
    return {SearchStep::Found, std::nullopt};
}

// One pass of the accelerator with the ROM as its path: at every discrepancy it takes the
// ROM's bit, elsewhere the one bit the devices share, so the ROM it answers is the ROM
// asked for when that device is on the line. Which branch a bit took does not depend on its
// discrepancy flag, so a flag lost on its way back changes nothing. Only that answer is
// trusted, and only without a flag in the ROM's CRC byte, which no device gives: a line held
// low flags every bit and answers the path sent, and nobody answering the last bit after the
// last device that shares the ROM's bits left is flagged there too. All else is taken again
// slot by slot: an answer cut short, another ROM (whose CRC fails: a bit of the answer
// damaged, or nobody answered from some bit on; or a sound one, which a bridge whose search
// ignores the path brings for every ROM but the first). A reset without presence is the
// line's own answer.
Link::RomCheck Ds2480bLink::verifyRom(const std::array<uint8_t, 8> &rom)
{
    const int presence = reset();
    if (presence <= 0)
        return presence < 0 ? RomCheck::Failed : RomCheck::NotThere;
    const AcceleratorAnswer pass = acceleratorPass(pathAlong(rom));
    if (pass.outcome == AcceleratorAnswer::Outcome::Failed)
        return RomCheck::Failed;
    if (pass.outcome == AcceleratorAnswer::Outcome::Answered && pass.rom == rom && !branchInCrcByte(pass.flags))
        return RomCheck::OnTheLine;
    qCDebug(searchTrace).noquote() << "DS2480B: the verify of" << traceHex(rom.data(), 8) << "answered"
                                   << (pass.outcome != AcceleratorAnswer::Outcome::Answered
                                           ? QStringLiteral("nothing in time")
                                       : pass.rom != rom ? traceHex(pass.rom.data(), 8)
                                                         : QStringLiteral("it with a branch in its CRC byte"))
                                   << "- taken again slot by slot";
    if (pass.outcome != AcceleratorAnswer::Outcome::Answered || !romCrcSound(pass.rom))
        m_resync = true;
    return slotVerify(rom);
}

// The strong pull-up after a byte, held until we end it: the duration set to infinite,
// then the byte as eight single bits, least significant first, the last with the pull-up.
int Ds2480bLink::pullupByte(uint8_t byte)
{
    uint8_t answer = 0;
    const uint8_t infinite = writeParameter(kParamStrongPullupDuration, kPullupInfinite);
    if (!command(infinite, &answer))
        return -1;
    if ((answer & 0x81) != 0)
        return implausible();
    const QScopedValueRollback<bool> hidden(m_bitsHidden, true);
    int value = 0;
    for (int i = 0; i < 8; ++i) {
        const int line = bitSlot((byte >> i) & 1, i == 7);
        if (line < 0)
            return -1;
        value |= line << i;
    }
    m_pullupActive = true;
    return value;
}

bool Ds2480bLink::endPullup()
{
    m_pullupActive = false;
    uint8_t answer = 0;
    if (!command(kPulseStop, &answer))
        return false;
    return pulseAnswer(answer) || implausible() == 0;
}

bool Ds2480bLink::setLevel(Level level)
{
    switch (level) {
    case Level::StrongPullupAfterByte:
        if (m_unplugged || !m_port)
            return false;
        m_armed = true;
        return true;
    case Level::StrongPullupNow: {
        m_armed = false;
        if (!usable())
            return false;
        if (m_pullupActive)
            return true;
        uint8_t answer = 0;
        const uint8_t infinite = writeParameter(kParamStrongPullupDuration, kPullupInfinite);
        if (!command(infinite, &answer))
            return false;
        if ((answer & 0x81) != 0)
            return implausible() == 0;
        // The pulse answers when it ends.
        if (!commandNoAnswer(kPulseStrongPullup))
            return false;
        m_pullupActive = true;
        return true;
    }
    case Level::Normal:
        break;
    }
    m_armed = false;
    if (!usable())
        return false;
    return !m_pullupActive || endPullup();
}

void Ds2480bLink::close()
{
    m_armed = false;
    if (m_pullupActive && !m_unplugged && m_port)
        endPullup();
}

int Ds2480bLink::implausible()
{
    return failed(false);
}

int Ds2480bLink::failed(bool gone)
{
    if (!gone) {
        m_resync = true;
        return -1;
    }
    if (!m_unplugged) {
        m_unplugged = true;
        reportAdapterProblem(m_name + QStringLiteral(": the DS2480B adapter was unplugged"));
    }
    return -1;
}

} // namespace onewire
