/*
 * Simulates a 1-Wire bus in memory: the line in a slot is the master's bit ANDed with what each
 * attached device drives. Resets, bits and bytes come in from the master; bits and bytes both pass
 * through slot(), and region() tells from the slots since the last reset whether a slot belongs to
 * the ROM command, the ROM, a search or a device function. Time is read from the shared clock, so
 * a jump between two calls counts as a wait or as strong pull-up time. Ordered faults are
 * countdowns that run out as traffic passes, and what happens is recorded in a bounded trace.
 */
#include "onewire/emulator/bus.h"

#include "foundation/core/clock.h"

#include <algorithm>

namespace onewire {
namespace emu {

namespace {

// Each of the 64 ROM bits takes a triplet: two slots read from the devices and one that writes the
// chosen direction. With the 8 command slots before them, a search covers slots 8 to 199.
constexpr qint64 kSearchSlots = 64 * 3;
// Longest gap that is still counted as a wait (a clock jump of a test is clamped to it).
constexpr qint64 kMaxCountedGapMs = 1000LL * 3600 * 24 * 366 * 100;

qint64 clockMs()
{
    return vl::Clock::instance().currentMSecsSinceEpoch();
}

QString hex2(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

Bus::Bus() = default;

// Devices are shared and may outlive the bus, so their back pointers are cleared here.
Bus::~Bus()
{
    for (const auto &device : m_devices)
        device->setBus(nullptr);
}

void Bus::attach(std::shared_ptr<Device> device)
{
    if (!device)
        return;
    device->setBus(this);
    m_devices.push_back(std::move(device));
}

bool Bus::detach(const Device *device)
{
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [device](const std::shared_ptr<Device> &d) { return d.get() == device; });
    if (it == m_devices.end())
        return false;
    (*it)->setBus(nullptr);
    m_devices.erase(it);
    // Departures hold raw pointers; one left behind could later match another device created at
    // the same address.
    m_departures.erase(std::remove_if(m_departures.begin(), m_departures.end(),
                                      [device](const Departure &d) { return d.device == device; }),
                       m_departures.end());
    return true;
}

std::shared_ptr<Device> Bus::find(const Rom &rom) const
{
    for (const auto &device : m_devices) {
        if (device->rom() == rom)
            return device;
    }
    return nullptr;
}

std::shared_ptr<RomDevice> Bus::addRomDevice(const Rom &rom)
{
    auto device = std::make_shared<RomDevice>(rom);
    attach(device);
    return device;
}

int Bus::reset()
{
    // This comes before noteClock() because it moves the last clock reading forward; otherwise the
    // pull-up's time would be counted a second time as a wait.
    if (m_spuActive)
        endStrongPullup();
    noteClock();
    m_spuArmed = false;
    // Needs the old command and triplet count, so it runs before they are cleared below; a search
    // cut short by this reset is traced as broken here.
    endSearchTrace();
    ++m_time.resets;

    m_afterReset = true;
    m_slotIndex = 0;
    m_command = -1;
    m_commandShift = 0;
    m_matchBroken = false;
    m_searchBroken = false;
    m_searchTriplets = 0;
    m_searchRom = Rom{};

    bool presence = false;
    if (!m_silent) {
        // The call stands left of the ||, so every device is reset even when presence is already
        // known.
        for (const auto &device : m_devices)
            presence = device->reset() || presence;
    }
    // A lost presence is used up only by a reset that a device answered; the devices have been
    // reset all the same.
    if (presence && m_presenceFailures > 0) {
        --m_presenceFailures;
        presence = false;
        traceFault(QStringLiteral("presence lost"));
    }
    addTrace({TraceEvent::Kind::Reset, presence ? 1 : 0, 0, 0, QString()});
    return presence ? 1 : 0;
}

int Bus::touchBit(int bit)
{
    return slot(bit ? 1 : 0);
}

// Sends the byte lowest bit first and returns what the line carried, so reading means sending
// 0xFF. Gives -1 as soon as a slot fails, and then an armed pull-up stays armed.
int Bus::touchByte(uint8_t byte)
{
    if (m_failByteNth > 0 && --m_failByteNth == 0) {
        traceFault(QStringLiteral("link failed in a byte"));
        return -1;
    }
    // Taken before the slots move the index: after the last byte of a Match ROM the region would
    // already be Function.
    const Region where = region();
    int value = 0;
    for (int i = 0; i < 8; ++i) {
        const int line = slot((byte >> i) & 1);
        if (line < 0)
            return -1;
        value |= line << i;
    }
    ++m_time.bytes;

    // Counts only function bytes sent as 0xFF. The devices have already seen the true line; just
    // the returned and traced value changes, for example 41 with mask 01 becomes 40.
    if (where == Region::Function && byte == 0xFF && m_corruptNth > 0 && --m_corruptNth == 0) {
        value ^= m_corruptMask;
        traceFault(QStringLiteral("byte read corrupted: ") + hex2(value ^ m_corruptMask) + QStringLiteral(" -> ")
                   + hex2(value));
    }
    if (where == Region::Rom)
        addTrace({TraceEvent::Kind::RomByte, byte, value, 0, QString()});
    else if (where == Region::Function && byte == 0xFF)
        addTrace({TraceEvent::Kind::Read, byte, value, 0, QString()});
    else if (where == Region::Function)
        addTrace({TraceEvent::Kind::Write, byte, value, 0, QString()});

    if (m_spuArmed) {
        m_spuArmed = false;
        startStrongPullup();
    }

    departuresAfter(false);
    return value;
}

void Bus::departuresAfter(bool slot)
{
    std::vector<const Device *> leaving;
    for (auto it = m_departures.begin(); it != m_departures.end();) {
        // Byte and slot departures count down separately: the test of the unit comes first, so an
        // entry of the other unit is not decremented.
        if (it->inSlots != slot || --it->left > 0) {
            ++it;
            continue;
        }
        leaving.push_back(it->device);
        it = m_departures.erase(it);
    }
    // Detaching waits until the loop above is done, since detach() erases from m_departures too.
    // The pointer is looked up among the attached devices before its ROM is read, as an earlier
    // round may have removed the same device.
    for (const Device *device : leaving) {
        for (const auto &d : m_devices) {
            if (d.get() == device) {
                traceFault(QStringLiteral("device ") + romText(d->rom()) + QStringLiteral(" left the bus"));
                break;
            }
        }
        detach(device);
    }
}

// The pull-up starts after the last slot of the next whole byte; single bits do not start it, and
// a reset or normalLevel() cancels it.
void Bus::armStrongPullup()
{
    m_spuArmed = true;
}

void Bus::startStrongPullup()
{
    if (m_spuActive)
        return;
    noteClock();
    m_spuActive = true;
    m_spuStartMs = clockMs();
}

void Bus::normalLevel()
{
    m_spuArmed = false;
    if (m_spuActive)
        endStrongPullup();
}

void Bus::failPresence(int times)
{
    m_presenceFailures = std::max(0, times);
}

void Bus::failMatch(int times)
{
    m_matchFailures = std::max(0, times);
}

// Lets afterSlots search slots pass and breaks the next. With 3, the counter runs 3, 2, 1, 0, the
// fourth slot fails, and the counter rests at -1, which means off. The search then stays broken
// until the next reset.
void Bus::failSearch(int afterSlots, SearchFailure how)
{
    m_searchFailAfter = std::max(0, afterSlots);
    m_searchFailure = how;
}

void Bus::leaveAfterBytes(const Device *device, int bytes)
{
    if (!device)
        return;
    m_departures.push_back({device, std::max(1, bytes), false});
}

void Bus::leaveAfterSlots(const Device *device, int slotCount)
{
    if (!device)
        return;
    m_departures.push_back({device, std::max(1, slotCount), true});
}

void Bus::failByte(int nth)
{
    m_failByteNth = std::max(0, nth);
}

void Bus::corruptRead(int nth, uint8_t xorMask)
{
    m_corruptNth = std::max(0, nth);
    m_corruptMask = xorMask;
}

bool Bus::damageRom(const Rom &rom, int byteIndex, uint8_t xorMask, int times)
{
    auto device = std::dynamic_pointer_cast<RomDevice>(find(rom));
    if (!device)
        return false;
    device->damageRom(byteIndex, xorMask, times);
    return true;
}

void Bus::clearFaults()
{
    m_adapterFault = AdapterFault::None;
    m_silent = false;
    m_presenceFailures = 0;
    m_matchFailures = 0;
    m_searchFailAfter = -1;
    m_searchBroken = false;
    m_matchBroken = false;
    m_departures.clear();
    m_corruptNth = 0;
    m_failByteNth = 0;
    for (const auto &device : m_devices) {
        if (auto romDevice = std::dynamic_pointer_cast<RomDevice>(device))
            romDevice->damageRom(-1, 0, 0);
    }
}

void Bus::clearTrace()
{
    m_trace.clear();
}

void Bus::addTrace(TraceEvent event)
{
    if (!m_traceEnabled)
        return;
    // A full trace keeps its first events and drops the later ones.
    if (m_trace.size() >= kTraceLimit)
        return;
    m_trace.append(std::move(event));
}

QStringList Bus::traceLines() const
{
    QStringList lines;
    lines.reserve(m_trace.size());
    for (const TraceEvent &e : m_trace) {
        switch (e.kind) {
        case TraceEvent::Kind::Reset:
            lines << (e.value ? QStringLiteral("reset presence") : QStringLiteral("reset no presence"));
            break;
        case TraceEvent::Kind::RomCommand:
            lines << QStringLiteral("rom ") + hex2(e.value);
            break;
        case TraceEvent::Kind::RomByte:
            // A byte sent as 0xFF may be a read, so the line's value is shown; otherwise the byte
            // sent.
            lines << QStringLiteral("rom-byte ") + hex2(e.value == 0xFF ? e.line : e.value);
            break;
        case TraceEvent::Kind::Search:
            lines << QStringLiteral("search ") + e.text;
            break;
        case TraceEvent::Kind::Write:
            lines << QStringLiteral("write ") + hex2(e.value)
                         + (e.line != e.value ? QStringLiteral(" line ") + hex2(e.line) : QString());
            break;
        case TraceEvent::Kind::Read:
            lines << QStringLiteral("read ") + hex2(e.line);
            break;
        case TraceEvent::Kind::StrongPullup:
            lines << QStringLiteral("strong pull-up %1 us").arg(e.micros);
            break;
        case TraceEvent::Kind::Wait:
            lines << QStringLiteral("wait %1 us").arg(e.micros);
            break;
        case TraceEvent::Kind::Note:
            lines << QStringLiteral("note: ") + e.text;
            break;
        case TraceEvent::Kind::Assumed:
            lines << QStringLiteral("ASSUMED: ") + e.text;
            break;
        case TraceEvent::Kind::Fault:
            lines << QStringLiteral("fault: ") + e.text;
            break;
        }
    }
    return lines;
}

void Bus::resetTime()
{
    m_time = BusTime();
    m_lastClockMs = clockMs();
}

int Bus::slot(int bit)
{
    if (m_spuActive)
        endStrongPullup();
    noteClock();
    const Region where = region();
    ++m_time.bitSlots;

    if (where == Region::Search) {
        if (!m_searchBroken && m_searchFailAfter >= 0 && m_searchFailAfter-- == 0) {
            m_searchBroken = true;
            traceFault(m_searchFailure == SearchFailure::NoAnswer ? QStringLiteral("search answers 1,1")
                                                                  : QStringLiteral("link failed in a search"));
            endSearchTrace();
        }
        // The devices are not asked in a broken search; a steady 1 reads as nobody answering, -1
        // as a failed link.
        if (m_searchBroken) {
            ++m_slotIndex;
            return m_searchFailure == SearchFailure::NoAnswer ? 1 : -1;
        }
    }

    // With a broken match the first ROM bit goes out flipped, so the devices compare the wrong
    // bit.
    int seen = bit;
    if (where == Region::Rom && m_matchBroken && m_slotIndex == 8)
        seen ^= 1;
    int line = seen;
    if (!m_silent) {
        // All devices drive before any is told the result, because the line is known only once the
        // last has pulled or not.
        for (const auto &device : m_devices)
            line &= device->driveBit(seen) ? 1 : 0;
        for (const auto &device : m_devices)
            device->slotDone(line);
    }

    if (where == Region::Command) {
        m_commandShift = static_cast<uint8_t>(m_commandShift | (line << m_slotIndex));
        if (m_slotIndex == 7) {
            m_command = m_commandShift;
            addTrace({TraceEvent::Kind::RomCommand, m_command, m_command, 0, QString()});
            if (m_command == 0x55 && m_matchFailures > 0) {
                --m_matchFailures;
                m_matchBroken = true;
                traceFault(QStringLiteral("match ROM loses a bit"));
            }
        }
    } else if (where == Region::Search && (m_slotIndex - 8) % 3 == 2 && m_searchTriplets >= 0
               && m_searchTriplets < 64) {
        // Only the third slot of a triplet, first at slot 10, carries the chosen bit. Bit 13, for
        // example, lands in byte 1 as bit 5.
        const int index = m_searchTriplets++;
        if (line)
            m_searchRom[static_cast<size_t>(index >> 3)] |= static_cast<uint8_t>(1u << (index & 7));
        if (m_searchTriplets == 64)
            endSearchTrace();
    }
    ++m_slotIndex;
    // Runs after slotDone(), so a leaving device still takes part in its last slot.
    if (!m_departures.empty())
        departuresAfter(true);
    return line;
}

// Before the first reset everything counts as Function. After it, slots 0 to 7 are the command; 55
// and 33 are followed by 64 ROM slots, F0 by the search, and any other command leads straight to
// Function.
Bus::Region Bus::region() const
{
    if (!m_afterReset)
        return Region::Function;
    if (m_slotIndex < 8)
        return Region::Command;
    if ((m_command == 0x55 || m_command == 0x33) && m_slotIndex < 8 + 64)
        return Region::Rom;
    if (m_command == 0xF0 && m_slotIndex < 8 + kSearchSlots)
        return Region::Search;
    return Region::Function;
}

void Bus::noteClock()
{
    const qint64 now = clockMs();
    if (m_lastClockMs >= 0 && now > m_lastClockMs) {
        // A gap of 5 ms counts as 5000 us. A clock that went back adds no wait but becomes the new
        // starting point.
        const qint64 micros = std::min(now - m_lastClockMs, kMaxCountedGapMs) * 1000;
        m_time.waitMicros += micros;
        addTrace({TraceEvent::Kind::Wait, 0, 0, micros, QString()});
    }
    m_lastClockMs = now;
}

void Bus::endStrongPullup()
{
    const qint64 now = clockMs();
    const qint64 micros = std::min(std::max<qint64>(0, now - m_spuStartMs), kMaxCountedGapMs) * 1000;
    m_spuActive = false;
    m_lastClockMs = now;
    m_time.strongPullupMicros += micros;
    addTrace({TraceEvent::Kind::StrongPullup, 0, 0, micros, QString()});
    // Devices learn of the pull-up only when it ends, with its whole length.
    for (const auto &device : m_devices)
        device->strongPullup(micros);
}

// Called when a search completes, breaks or is cut off by a reset; the count of -1 set at the end
// keeps it to one trace entry and stops slot() from collecting further bits.
void Bus::endSearchTrace()
{
    if (!m_afterReset || m_command != 0xF0 || m_searchTriplets < 0)
        return;
    const QString text = m_searchTriplets == 64 && !m_searchBroken
        ? romText(m_searchRom)
        : QStringLiteral("broken after %1 bits").arg(m_searchTriplets);
    addTrace({TraceEvent::Kind::Search, m_searchTriplets, 0, 0, text});
    m_searchTriplets = -1; // traced
}

void Bus::traceFault(const QString &text)
{
    addTrace({TraceEvent::Kind::Fault, 0, 0, 0, text});
}

} // namespace emu
} // namespace onewire
