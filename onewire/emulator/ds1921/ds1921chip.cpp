/*
 * Emulates a temperature logger whose settings, alarm records, histogram and log live in one
 * memory image, m_mem. Bus bytes come in through command() and receive(), and transmit() supplies
 * the answers; a scratchpad copy reaches the registers through applyCopy(), which can set the
 * clock, end a mission or start one. Samples are not booked one by one as they fall due:
 * advanceTo() works out how many are owed and hands them on in runs of equal codes to sampleRun()
 * and alarmRun(). Device clock times and host times are separate scales, and m_clock converts
 * between them.
 */
#include "onewire/emulator/ds1921/ds1921chip.h"

#include "foundation/core/crc.h"
#include "foundation/core/wallclock.h"
#include "onewire/emulator/chipsupport/chipstate.h"
#include "onewire/emulator/chipsupport/chiptime.h"

#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace onewire {
namespace emu {

namespace {

using namespace chipstate;
using namespace chiptime;

constexpr int kRtc = 0x200;
constexpr int kThresholdLow = 0x20B;
constexpr int kThresholdHigh = 0x20C;
constexpr int kRate = 0x20D;
constexpr int kControl = 0x20E;
constexpr int kLatest = 0x211;
constexpr int kDelay = 0x212;
constexpr int kStatus = 0x214;
constexpr int kStamp = 0x215;
constexpr int kMissionCounter = 0x21A;
constexpr int kDeviceCounter = 0x21D;
constexpr int kLowAlarms = 0x220;
constexpr int kHighAlarms = 0x250;
constexpr int kHistogram = 0x800;
constexpr int kLog = 0x1000;
constexpr int kLogSize = 2048;

// Control register bits.
constexpr uint8_t kEosc = 0x80;
constexpr uint8_t kEmclr = 0x40;
constexpr uint8_t kEm = 0x10;
constexpr uint8_t kRo = 0x08;
// Status register bits.
constexpr uint8_t kTcb = 0x80;
constexpr uint8_t kMemclr = 0x40;
constexpr uint8_t kMip = 0x20;
constexpr uint8_t kSip = 0x10;
constexpr uint8_t kTlf = 0x04;
constexpr uint8_t kThf = 0x02;
constexpr uint8_t kTaf = 0x01;
// TCB and SIP are left out because readByte() works them out anew on each read.
constexpr uint8_t kStoredStatus = kMemclr | kMip | kTlf | kThf | kTaf;

} // namespace

QDateTime Ds1921Chip::LoggedSample::rtcTime() const
{
    return fieldsTime(rtcMsecs);
}

Ds1921Chip::Ds1921Chip(const Rom &rom)
    : LoggerChip(rom, modelName(variantOf(rom)),
                 {0x2000, kStatus, kMip, conversionMs(variantOf(rom)), false, false})
    , m_variant(variantOf(rom))
{
    std::fill(m_mem.begin() + 0x200, m_mem.end(), uint8_t(0x00));
    const qint64 host = now();
    // Dated back so that the one-second wait in oscillatorStable() is already over and a mission
    // can start at once.
    m_oscStartHost = host - 10 * kSecond;
    setClockFields(vl::toLocalWallTime(host), false, host);
}

Rom Ds1921Chip::makeRom(Variant variant, quint64 serial)
{
    // The variant key takes bits 36-47 of the serial number. The caller's serial is cut to the 36
    // bits below, so it cannot turn one variant into another.
    const quint64 key = variant == Variant::Z ? 0x3B2 : variant == Variant::H ? 0x4F2 : 0x000;
    return romOf(0x21, (serial & 0xFFFFFFFFFULL) | (key << 36));
}

Ds1921Chip *Ds1921Chip::create(const QJsonObject &description, QString *error)
{
    const QString model = description.value(QStringLiteral("model")).toString();
    // A model name that is neither the H nor the Z one is treated as G.
    Variant variant = Variant::G;
    if (model == modelName(Variant::H))
        variant = Variant::H;
    else if (model == modelName(Variant::Z))
        variant = Variant::Z;
    Rom rom = makeRom(variant);
    const QString what = QStringLiteral("a %1 (family 21, variant key in serial bits 36-47)").arg(modelName(variant));
    if (!descriptionRom(description, 0x21, what, &rom, error))
        return nullptr;
    // The constructor takes the variant from the ROM, so a described ROM with another variant's
    // key would yield a different model from the one asked for.
    if (variantOf(rom) != variant) {
        if (error)
            *error = QStringLiteral("the ROM is not one of ") + what;
        return nullptr;
    }
    return withState(new Ds1921Chip(rom), description, error);
}

Ds1921Chip::Variant Ds1921Chip::variantOf(const Rom &rom)
{
    // Puts the 12-bit key together again: rom[6] = 0x3B and a high nibble of 2 in rom[5] give
    // 0x3B2. Keys that match neither test below count as G.
    const int key = (rom[6] << 4) | (rom[5] >> 4);
    if (key == 0x3B2)
        return Variant::Z;
    if (key == 0x4F2)
        return Variant::H;
    return Variant::G;
}

QString Ds1921Chip::modelName(Variant variant)
{
    switch (variant) {
    case Variant::Z: return QStringLiteral("DS1921Z");
    case Variant::H: return QStringLiteral("DS1921H");
    case Variant::G: break;
    }
    return QStringLiteral("DS1921G");
}

// Z and H step by an eighth of a degree from different offsets, G by half a degree. Raw 130 on a G
// is 25.0, and raw 84 on an H is 25.0 as well.
double Ds1921Chip::rawToCelsius(Variant variant, int raw)
{
    switch (variant) {
    case Variant::Z: return raw * 0.125 - 5.5;
    case Variant::H: return raw * 0.125 + 14.5;
    case Variant::G: break;
    }
    return raw * 0.5 - 40.0;
}

int Ds1921Chip::celsiusToRaw(Variant variant, double celsius)
{
    double x = 0.0;
    int lo = 4;
    int hi = 252;
    switch (variant) {
    case Variant::Z: x = (celsius + 5.5) * 8.0; break;
    case Variant::H: x = (celsius - 14.5) * 8.0; break;
    case Variant::G: x = (celsius + 40.0) * 2.0; lo = 0; hi = 250; break;
    }
    // Written as a negation so that NaN, which fails every comparison, also ends at the lower
    // limit and does not reach the integer cast.
    if (!(x >= lo))
        return lo;
    if (x >= hi)
        return hi;
    // Rounds to the nearest step: on a G, 25.3 gives x = 130.6 and so raw 131, which reads back as
    // 25.5.
    return std::min(hi, static_cast<int>(std::floor(x + 0.5)));
}

int Ds1921Chip::conversionMs(Variant variant)
{
    return variant == Variant::G ? 90 : 360;
}

// ---- clock ----

bool Ds1921Chip::oscillatorStable(qint64 host) const
{
    return m_clock.running() && host - m_oscStartHost >= kSecond;
}

void Ds1921Chip::writeRtcBytes(const std::array<int, 7> &written, qint64 host)
{
    const qint64 linear = m_clock.at(host);
    // Writing the seconds restarts the second; otherwise the running second goes on.
    const qint64 fraction = written[0] >= 0 ? 0 : posMod(linear, kSecond);
    const qint64 rtc = m_bcd.write(written, m_bcd.bytes(linear), fraction);
    m_clock.set(rtc, host);
    // Alarm checks resume from the new time, so a jump forward raises no alarm for the times it
    // skipped.
    m_alarmRtc = rtc;
}

void Ds1921Chip::setClockFields(const QDateTime &fields, bool twelveHour, qint64 host)
{
    const qint64 rtc = m_bcd.setFields(fields, twelveHour);
    m_clock.set(rtc, host);
    m_alarmRtc = rtc;
}

// Stores the control register and makes the oscillator follow it. EOSC works inverted: a set bit
// stops the clock.
void Ds1921Chip::setControl(uint8_t value, qint64 host)
{
    value &= static_cast<uint8_t>(~0x20); // bit 5 cannot be set
    const bool stop = (value & kEosc) != 0;
    // The start time is renewed only when setRunning() answers true and the clock is to run; that
    // begins the one-second wait of oscillatorStable() again.
    if (m_clock.setRunning(!stop, host)) {
        if (stop) {
            note(QStringLiteral("oscillator stopped"));
        } else {
            m_oscStartHost = host;
            note(QStringLiteral("oscillator started"));
        }
    }
    m_mem[kControl] = value;
}

void Ds1921Chip::setOscillatorRunning(bool on)
{
    const qint64 host = now();
    // What fell due while the clock was in its old state has to be booked before that state
    // changes.
    advanceTo(host);
    setControl(on ? (m_mem[kControl] & ~kEosc) : (m_mem[kControl] | kEosc), host);
}

// Looks for a second after fromRtc, up to and including that of toRtc, that matches the alarm
// registers, and sets TAF at the first one found. A set top bit in an alarm byte takes that field
// out of the comparison, so four set top bits match every second.
void Ds1921Chip::checkRtcAlarm(qint64 fromRtc, qint64 toRtc)
{
    const uint8_t a[4] = {m_mem[0x207], m_mem[0x208], m_mem[0x209], m_mem[0x20A]};
    const bool useSec = !(a[0] & 0x80), useMin = !(a[1] & 0x80), useHour = !(a[2] & 0x80),
               useDow = !(a[3] & 0x80);
    const int sec = fromBcd(a[0] & 0x7F), min = fromBcd(a[1] & 0x7F), dow = a[3] & 0x7F;
    int hour = 0;
    // In 12-hour form bit 0x20 means PM, and the remainder turns 12 into 0 first: 0x52 (12 AM)
    // gives hour 0 and 0x72 (12 PM) gives 12.
    if (a[2] & 0x40)
        hour = fromBcd(a[2] & 0x1F) % 12 + ((a[2] & 0x20) ? 12 : 0);
    else
        hour = fromBcd(a[2] & 0x3F);
    if ((useSec && sec > 59) || (useMin && min > 59) || (useHour && hour > 23)
        || (useDow && (dow < 1 || dow > 7)))
        return; // can never match

    // The second of fromRtc belongs to the previous check and is skipped: from 5.0 s to 7.9 s,
    // seconds 6 and 7 are tested.
    qint64 first = floorDiv(fromRtc, kSecond) + 1;
    const qint64 last = floorDiv(toRtc, kSecond);
    first = std::max(first, last - 7 * 86400 + 1); // a week covers every combination
    for (qint64 s = first; s <= last; ++s) {
        const qint64 sod = posMod(s, 86400);
        if (useSec && sod % 60 != sec)
            continue;
        if (useMin && sod / 60 % 60 != min)
            continue;
        if (useHour && sod / 3600 != hour)
            continue;
        if (useDow && m_bcd.dayOfWeek(s * kSecond) != dow)
            continue;
        m_mem[kStatus] |= kTaf;
        note(QStringLiteral("RTC alarm"));
        return;
    }
}

// ---- mission engine ----

void Ds1921Chip::advanceTo(qint64 host)
{
    const qint64 linear = m_clock.at(host);
    if (linear > m_alarmRtc) {
        if (!(m_mem[kStatus] & kTaf))
            checkRtcAlarm(m_alarmRtc, linear);
        // Moves on even when TAF is set and the search was skipped; otherwise clearing TAF later
        // would bring up alarms from times already past.
        m_alarmRtc = linear;
    }
    if (!(m_mem[kStatus] & kMip))
        return;
    // The test of the rate also keeps zero out of the division below.
    if (m_rate > 0 && linear >= m_firstSampleRtc) {
        const qint64 step = m_rate * kMinute;
        // The first sample falls on m_firstSampleRtc itself, hence the 1 added. With that at
        // minute 10, a rate of 5 and the clock at minute 21, floor(11 / 5) + 1 = 3 samples are
        // due, those of minutes 10, 15 and 20.
        const qint64 end = floorDiv(linear - m_firstSampleRtc, step) + 1; // samples due by now
        if (end > m_samplesDone) {
            // Samples before keepFrom still count in the registers but do not enter the inspection
            // list, since later ones would push them out. With an empty list and 200000 samples
            // due, prepare() answers 68928 and keepFrom is 131072.
            const qint64 keepFrom = end - m_samples.prepare(end - m_samplesDone);
            const auto code = [this](qint64 at) { return quint64(celsiusToRaw(m_variant, temperatureAt(at))); };
            while (m_samplesDone < end) {
                const qint64 rtc = m_firstSampleRtc + m_samplesDone * step;
                const qint64 first = m_clock.hostOf(rtc);
                const qint64 run = sameCodeRun(first, step, end - m_samplesDone, code);
                // Moves m_samplesDone on by the length of the run, which is what brings this loop
                // to its end.
                sampleRun(rtc, static_cast<uint8_t>(code(first)), run, end, keepFrom);
            }
        }
    }
    // The delay register counts clock minutes begun, not full minutes since the start: started at
    // 12:00:50 with a delay of 5, it shows 4 at 12:01:05. The clamp holds it between 0 and the
    // original delay, also when the clock stands before the start.
    const qint64 minutes = floorDiv(linear, kMinute) - floorDiv(m_startRtc, kMinute);
    const int remaining = m_startDelay - static_cast<int>(std::clamp<qint64>(minutes, 0, m_startDelay));
    m_mem[kDelay] = static_cast<uint8_t>(remaining & 0xFF);
    m_mem[kDelay + 1] = static_cast<uint8_t>(remaining >> 8);
}

// count samples of the same raw code, the first at rtc; end is the sample count the catch-up
// reaches, samples from keepFrom on are kept for inspection.
void Ds1921Chip::sampleRun(qint64 rtc, uint8_t raw, qint64 count, qint64 end, qint64 keepFrom)
{
    const qint64 step = m_rate * kMinute;
    const qint64 n0 = m_samplesDone;
    // The stamp is written with sample 0 alone. Bytes 0 (seconds) and 3 of the clock are not part
    // of it.
    if (n0 == 0) {
        const BcdClock::Bytes t = m_bcd.bytes(rtc);
        m_mem[kStamp] = t[1];
        m_mem[kStamp + 1] = t[2];
        m_mem[kStamp + 2] = t[4];
        m_mem[kStamp + 3] = t[5];
        m_mem[kStamp + 4] = t[6];
    }
    m_mem[kLatest] = raw;

    // Four neighbouring codes share a bin of two bytes, low byte first: raw 130 falls in bin 32,
    // at address 0x840.
    const int bin = kHistogram + 2 * (raw >> 2);
    const qint64 binCount = m_mem[bin] | (m_mem[bin + 1] << 8);
    // The count stops at 0xFFFF instead of wrapping to 0; the trace mentions this once per
    // mission.
    const qint64 binCountAfter = std::min<qint64>(0xFFFF, binCount + count);
    m_mem[bin] = static_cast<uint8_t>(binCountAfter & 0xFF);
    m_mem[bin + 1] = static_cast<uint8_t>(binCountAfter >> 8);
    if (binCount + count > 0xFFFF && !m_saturationNoted) {
        m_saturationNoted = true;
        note(QStringLiteral("histogram bin %1 full: ").arg(raw >> 2) + assumed("histogram saturates"));
    }

    // Read before the counters move, because alarmRun() needs the number of samples that came
    // before this run.
    const uint32_t index = u24(kMissionCounter);
    addU24(kMissionCounter, count);
    addU24(kDeviceCounter, count);

    // Only the samples whose log bytes stay are stored.
    if (m_mem[kControl] & kRo) {
        // With rollover the log is a ring, so sample 2100 lands at offset 52. Samples more than
        // 2048 before end are skipped, as later samples of the same catch-up would overwrite them:
        // with end at 5000, writing begins at sample 2952.
        for (qint64 n = std::max(n0, end - kLogSize); n < n0 + count; ++n)
            m_mem[kLog + static_cast<int>(n % kLogSize)] = raw;
    } else {
        // Without rollover the log keeps the first 2048 samples. Later ones still reach the
        // histogram, the counters and the alarms.
        for (qint64 n = n0; n < std::min<qint64>(n0 + count, kLogSize); ++n)
            m_mem[kLog + static_cast<int>(n)] = raw;
    }

    // A code equal to a threshold already counts as an alarm. One comparison serves the whole run
    // because its samples share one code.
    alarmRun(0, raw <= m_mem[kThresholdLow], index, count);
    alarmRun(1, raw >= m_mem[kThresholdHigh], index, count);

    m_samplesDone += count;
    conversionAt(m_clock.hostOf(rtc + (count - 1) * step));

    // n0 is the index of the run's first sample, so each time is worked out from its distance to
    // n0 even when the loop starts later at keepFrom.
    for (qint64 n = std::max(n0, keepFrom); n < n0 + count; ++n) {
        const qint64 at = rtc + (n - n0) * step;
        LoggedSample s;
        s.index = n;
        s.msecs = m_clock.hostOf(at);
        s.rtcMsecs = posMod(at, rtcSpan());
        s.raw = raw;
        s.celsius = rawToCelsius(m_variant, raw);
        m_samples.add(s);
    }
}

// count samples in a row on one side of the alarm thresholds; index: the mission counter
// before the first of them.
void Ds1921Chip::alarmRun(int side, bool out, uint32_t index, qint64 count)
{
    // A sample back within the threshold closes the episode, so the next one outside opens a new
    // entry.
    if (!out) {
        m_alarmOpen[side] = false;
        return;
    }
    // The status flag is set even when no entry is left to record the episode.
    m_mem[kStatus] |= side == 0 ? kTlf : kThf;
    const int base = side == 0 ? kLowAlarms : kHighAlarms;
    qint64 done = 0;
    if (m_alarmOpen[side]) {
        const int current = m_alarmCurrent[side];
        if (current < 0)
            return; // an episode past the twelfth entry goes unrecorded
        uint8_t &duration = m_mem[base + 4 * current + 3];
        // Tops up the open entry to its limit of 255: a duration of 250 and a run of 20 add 5 here
        // and leave 15 for the loop below.
        const qint64 more = std::min<qint64>(count, 255 - duration);
        duration = static_cast<uint8_t>(duration + more);
        done = more;
        // A full entry: the episode goes on in a new one.
    }
    // Each pass fills one entry. A run of 600 with no episode open and 10 samples before it gives
    // entries at 10, 265 and 520 with durations 255, 255 and 90.
    while (done < count) {
        m_alarmOpen[side] = true;
        // Each side has room for twelve entries of four bytes. After that the episode stays open
        // with entry -1, which makes later calls return early until a sample comes back within the
        // threshold.
        if (m_alarmEntries[side] >= 12) {
            m_alarmCurrent[side] = -1;
            return;
        }
        const int entry = m_alarmEntries[side]++;
        // Cut to 24 bits, the width of the field, and so wraps from 0xFFFFFF to 0.
        const uint32_t first = static_cast<uint32_t>((index + quint64(done)) & 0xFFFFFF);
        m_alarmCurrent[side] = entry;
        setU24(base + 4 * entry, first);
        const qint64 duration = std::min<qint64>(count - done, 255);
        m_mem[base + 4 * entry + 3] = static_cast<uint8_t>(duration);
        done += duration;
        note(QStringLiteral("%1 alarm entry %2 at sample %3: ")
                 .arg(side == 0 ? QStringLiteral("low") : QStringLiteral("high"))
                 .arg(entry)
                 .arg(first)
             + assumed("alarm index"));
    }
}

void Ds1921Chip::startMission(qint64 host)
{
    m_startRtc = m_clock.at(host);
    // Kept apart from the register, which advanceTo() overwrites with the remaining minutes.
    m_startDelay = m_mem[kDelay] | (m_mem[kDelay + 1] << 8);
    m_rate = m_mem[kRate];
    // Sampling begins on a whole minute, the one after the delay has run out: a start at 12:00:50
    // with a delay of 5 puts the first sample at 12:06:00. With no delay it is the next full
    // minute.
    m_firstSampleRtc = (floorDiv(m_startRtc, kMinute) + m_startDelay + 1) * kMinute;
    m_samplesDone = 0;
    m_alarmOpen = {};
    m_alarmCurrent = {{-1, -1}};
    m_alarmEntries = {};
    m_saturationNoted = false;
    m_samples.clear();
    // Clearing MEMCLR means another mission cannot start until clear memory has run again.
    m_mem[kStatus] = static_cast<uint8_t>((m_mem[kStatus] & ~kMemclr) | kMip);
    const BcdClock::Bytes t = m_bcd.bytes(m_firstSampleRtc);
    note(QStringLiteral("mission started: rate %1 min, delay %2 min, first sample at %3:%4 %5.%6.%7: ")
             .arg(m_rate)
             .arg(m_startDelay)
             .arg(hex(t[2], 2), hex(t[1], 2), hex(t[4], 2), hex(t[5] & 0x1F, 2), hex(t[6], 2))
         + assumed("delay phase"));
}

// Drops MIP and nothing else: the log, the histogram, the counters and the alarm entries stay
// readable.
void Ds1921Chip::endMission(const QString &why)
{
    m_mem[kStatus] &= static_cast<uint8_t>(~kMip);
    note(QStringLiteral("mission ended: ") + why);
}

void Ds1921Chip::clearMemory(bool enabled, qint64 host)
{
    // The reasons are gathered rather than returned one at a time, so the trace names all that
    // apply. Any one of them leaves the memory untouched.
    QStringList refused;
    if (!enabled)
        refused << QStringLiteral("EMCLR not set by the preceding command");
    if (!oscillatorStable(host))
        refused << QStringLiteral("oscillator not running or not stable");
    if (m_mem[kStatus] & kMip)
        refused << QStringLiteral("mission in progress");
    if (isBusy(host))
        refused << QStringLiteral("conversion in progress");
    if (!refused.isEmpty()) {
        note(QStringLiteral("3C clear memory refused: ") + refused.join(QStringLiteral(", ")));
        return;
    }
    // The data log is kept; so are TLF and THF.
    std::fill(m_mem.begin() + kLowAlarms, m_mem.begin() + kLog, uint8_t(0));
    // Takes in the stamp and the mission counter but stops short of the device counter, which goes
    // on counting across missions.
    std::fill(m_mem.begin() + kStamp, m_mem.begin() + kDeviceCounter, uint8_t(0));
    m_mem[kDelay] = 0;
    m_mem[kDelay + 1] = 0;
    m_mem[kRate] = 0;
    // applyCopy() looks for this bit before it lets a written rate start a mission.
    m_mem[kStatus] |= kMemclr;
    m_samplesDone = 0;
    m_alarmOpen = {};
    m_alarmCurrent = {{-1, -1}};
    m_alarmEntries = {};
    m_samples.clear();
    note(QStringLiteral("3C clear memory"));
}

void Ds1921Chip::convert(qint64 host)
{
    if (m_mem[kStatus] & kMip) {
        note(QStringLiteral("44 convert refused: mission in progress"));
        return;
    }
    if (isBusy(host)) {
        note(QStringLiteral("44 convert refused: conversion in progress"));
        return;
    }
    const uint8_t raw = static_cast<uint8_t>(celsiusToRaw(m_variant, temperatureAt(host)));
    m_mem[kLatest] = raw;
    // A single conversion counts for the device but not for a mission: log, histogram, mission
    // counter and alarms are left alone.
    addU24(kDeviceCounter, 1);
    conversionAt(host);
    note(QStringLiteral("44 convert: raw %1").arg(hex(raw, 2)));
}

// ---- memory ----

uint8_t Ds1921Chip::readByte(qint64 address, qint64 host)
{
    if (address < 0 || address >= 0x2000)
        return 0x00;
    const int a = static_cast<int>(address);
    if (a < 0x200)
        return m_mem[a];
    // The time is worked out from the running clock at each read; the bytes of m_mem at these
    // addresses are not consulted.
    if (a <= 0x206)
        return m_bcd.bytes(m_clock.at(host))[a - kRtc];
    if (a == 0x20F || a == 0x210)
        return 0x00;
    // SIP and TCB exclude each other: one of the two is set in every answer, depending on whether
    // a conversion is running.
    if (a == kStatus)
        return static_cast<uint8_t>((m_mem[kStatus] & kStoredStatus) | (isBusy(host) ? kSip : kTcb));
    if (a < 0x280 || (a >= kHistogram && a < 0x880) || (a >= kLog && a < kLog + kLogSize))
        return m_mem[a];
    return 0x00; // reserved
}

// Carries the scratchpad bytes first to last over to memory. Clock, control and status bytes are
// only collected in the loop and take effect after it, in that order, with the mission start last.
// One copy of the register page can therefore set the clock, enable the oscillator and store the
// rate, and the start check sees the new settings.
void Ds1921Chip::applyCopy(int base, int first, int last, qint64 host)
{
    if (last < first)
        return;
    const int lo = base + first;
    const int hi = base + last;
    // Any overlap with 0x200-0x213 ends a running mission before the first byte is stored. The
    // status register at 0x214 lies outside, since a write there ends the mission only if it
    // clears MIP.
    if ((m_mem[kStatus] & kMip) && lo <= 0x213 && hi >= kRtc)
        endMission(assumed("write ends mission"));

    std::array<int, 7> rtc;
    // -1 marks clock bytes this copy does not cover, which keeps them apart from a written 0.
    rtc.fill(-1);
    bool anyRtc = false;
    bool rateWritten = false;
    int control = -1;
    int status = -1;
    for (int i = first; i <= last; ++i) {
        const int address = base + i;
        const uint8_t v = m_scratchpad.at(i);
        if (address < kRtc) {
            m_mem[address] = v;
        } else if (address <= 0x206) {
            rtc[address - kRtc] = v;
            anyRtc = true;
        } else if (address <= kThresholdHigh || address == kDelay || address == kDelay + 1) {
            m_mem[address] = v;
        } else if (address == kRate) {
            m_mem[address] = v;
            rateWritten = true;
        } else if (address == kControl) {
            control = v;
        } else if (address == kStatus) {
            status = v;
        }
        // everything else is read-only and ignored
    }
    if (anyRtc)
        writeRtcBytes(rtc, host);
    if (control >= 0) {
        setControl(static_cast<uint8_t>(control), host);
        // Good for one command: the next call of command() takes the flag and drops it.
        m_emclrJustSet = (control & kEmclr) != 0;
    }
    if (status >= 0) {
        const uint8_t old = m_mem[kStatus];
        // Goes through endMission() so that the trace records it; the masking below would clear
        // the bit without a note.
        if ((old & kMip) && !(status & kMip))
            endMission(QStringLiteral("status write MIP := 0"));
        // MIP, TLF, THF and TAF can only be cleared; the other bits are read-only.
        const uint8_t clearable = kMip | kTlf | kThf | kTaf;
        // A written 1 leaves a bit as it is and a written 0 clears it: stored TLF and THF (0x06)
        // with 0x04 written leave 0x04.
        m_mem[kStatus] = static_cast<uint8_t>((m_mem[kStatus] & ~clearable)
                                              | (m_mem[kStatus] & status & clearable));
    }
    // A non-zero rate is the start signal. One written during a mission has already ended that
    // mission above, and as startMission() cleared MEMCLR, it cannot start the next without a
    // memory clear.
    if (rateWritten && m_mem[kRate] != 0 && !(m_mem[kStatus] & kMip)) {
        QStringList missing;
        if (m_mem[kControl] & kEm)
            missing << QStringLiteral("EM = 1");
        if (!(m_mem[kStatus] & kMemclr))
            missing << QStringLiteral("MEMCLR = 0");
        if (!oscillatorStable(host))
            missing << QStringLiteral("oscillator not running or not stable");
        if (missing.isEmpty())
            startMission(host);
        else
            note(QStringLiteral("rate %1 stored (%2): ")
                     .arg(m_mem[kRate])
                     .arg(missing.join(QStringLiteral(", ")))
                 + assumed("rate without start"));
    }
}

// ---- function layer ----

bool Ds1921Chip::command(uint8_t cmd, qint64 host)
{
    // The flag is taken and dropped whatever the command is, so 3C is enabled only if it is the
    // first command to arrive here after the copy that set EMCLR. This must be worked out before
    // the bit itself is cleared below.
    const bool armed = m_emclrJustSet;
    m_emclrJustSet = false;
    const bool enabled = armed && (m_mem[kControl] & kEmclr);
    // EMCLR returns to 0 as soon as the next memory function command executes.
    m_mem[kControl] &= static_cast<uint8_t>(~kEmclr);
    m_step = 0;
    switch (cmd) {
    case 0x55:
        m_phase = Phase::Copy;
        return true;
    case 0xA5:
        m_reader.begin(0xA5);
        m_phase = Phase::ReadMemory;
        return true;
    case 0x3C:
        // Runs at once, and the bus reads 1s afterwards whether it was carried out or refused; the
        // trace tells the two apart.
        clearMemory(enabled, host);
        sendOnes();
        return true;
    case 0x44:
        convert(host);
        sendOnes();
        return true;
    default:
        break;
    }
    return false;
}

uint8_t Ds1921Chip::transmit(qint64 host)
{
    if (m_phase == Phase::CopyDone)
        return 0xAA;
    if (m_phase != Phase::ReadMemory || !m_reader.streaming())
        return 0xFF;
    // Beyond 0x1FFF readByte() answers 0x00 and the stream goes on, still with a CRC after every
    // page.
    if (m_reader.sendingData())
        return readByte(std::min<qint64>(m_reader.address(), 0x10000), host);
    return m_reader.crcByte();
}

void Ds1921Chip::receive(uint8_t line, qint64 host)
{
    if (m_phase == Phase::Copy) {
        // command() has set m_step to 0. The bytes come as TA1, TA2 and E/S, and the third one
        // triggers the copy.
        m_copyAuth[m_step++] = line;
        if (m_step == 3)
            authorizeCopy(host);
    } else if (m_phase == Phase::ReadMemory) {
        if (m_reader.streaming()) {
            // The CRC is fed the byte the chip sent, not the one seen on the line, so a byte
            // disturbed on the bus shows up at the master as a CRC mismatch.
            m_reader.slotDone(sentByte());
        } else if (m_reader.takeAddress(line)) {
            note(QStringLiteral("A5 read memory %1").arg(hex(m_reader.address(), 4)));
            m_reader.startData();
        }
    }
}

void Ds1921Chip::authorizeCopy(qint64 host)
{
    if (!m_scratchpad.authorizes(m_copyAuth[0], m_copyAuth[1], m_copyAuth[2])) {
        note(QStringLiteral("55 copy %1 E/S %2 refused: authorization")
                 .arg(hex(m_copyAuth[0] | (m_copyAuth[1] << 8), 4), hex(m_copyAuth[2], 2)));
        sendOnes();
        return;
    }
    if (isBusy(host)) {
        note(QStringLiteral("55 copy refused: conversion in progress"));
        sendOnes();
        return;
    }
    // Sets AA in the E/S register, so repeating the same three bytes no longer matches: after a
    // copy with E/S 0x07 the register holds 0x87. The offsets read below are not affected, as
    // last() masks the flag off.
    m_scratchpad.markCopied();
    const int base = m_scratchpad.base();
    const int first = m_scratchpad.first();
    const int last = m_scratchpad.last();
    note(QStringLiteral("55 copy %1..%2").arg(hex(base + first, 4), hex(base + last, 4)));
    applyCopy(base, first, last, host);
    m_phase = Phase::CopyDone;
}

// ---- inspection ----

const QVector<Ds1921Chip::LoggedSample> &Ds1921Chip::samples()
{
    catchUp();
    return m_samples.list();
}

qint64 Ds1921Chip::nextSampleMsecs()
{
    catchUp();
    // -1 stands for no sample to come: no mission, no rate, or a stopped clock that will not reach
    // the next one.
    if (!(m_mem[kStatus] & kMip) || m_rate <= 0 || !m_clock.running())
        return -1;
    // Samples are numbered from 0, so the count done is also the number of the next one.
    return m_clock.hostOf(m_firstSampleRtc + m_samplesDone * m_rate * kMinute);
}

// ---- state ----

void Ds1921Chip::saveChip(QJsonObject &state, QJsonObject &clock, QJsonObject &mission) const
{
    state[QStringLiteral("memory")] = hexDump(m_mem.data(), int(m_mem.size()));
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53.
    mission[QStringLiteral("startRtcMs")] = double(m_startRtc);
    mission[QStringLiteral("firstSampleRtcMs")] = double(m_firstSampleRtc);
    mission[QStringLiteral("startDelay")] = m_startDelay;
    mission[QStringLiteral("rate")] = m_rate;
    mission[QStringLiteral("lowOpen")] = m_alarmOpen[0];
    mission[QStringLiteral("highOpen")] = m_alarmOpen[1];
    mission[QStringLiteral("lowCurrent")] = m_alarmCurrent[0];
    mission[QStringLiteral("highCurrent")] = m_alarmCurrent[1];
    mission[QStringLiteral("lowEntries")] = m_alarmEntries[0];
    mission[QStringLiteral("highEntries")] = m_alarmEntries[1];

    m_bcd.save(clock);
    clock[QStringLiteral("startedMs")] = double(m_oscStartHost);
    clock[QStringLiteral("alarmCheckedMs")] = double(m_alarmRtc);
}

bool Ds1921Chip::loadChip(const QJsonObject &state, const QJsonObject &clock, const QJsonObject &mission,
                          qint64 host)
{
    bool ok = true;
    loadHex(state, "memory", m_mem.data(), int(m_mem.size()), &ok);

    if (!clock.isEmpty()) {
        // The 12-hour mode has to be loaded first, because both fallbacks below pass it on.
        m_bcd.loadMode(clock);
        // Three sources in turn: the saved clock, a time written by hand, and the host's local
        // time. The saved day of the week is restored only with the first.
        if (m_clock.load(clock, host))
            m_bcd.loadDayOfWeek(clock);
        else if (!setHandWrittenTime(clock, m_bcd.twelveHour(), host))
            setClockFields(vl::toLocalWallTime(host), m_bcd.twelveHour(), host);
        // The clock decides over the loaded memory image, so EOSC agrees with whether time is
        // really passing.
        m_mem[kControl] = static_cast<uint8_t>(m_clock.running() ? (m_mem[kControl] & ~kEosc)
                                                                 : (m_mem[kControl] | kEosc));
        // Without a saved start the oscillator counts as having run for ten seconds, long enough
        // for oscillatorStable().
        m_oscStartHost = jsonInt(clock, "startedMs", host - 10 * kSecond, -kJsonLimit, kJsonLimit);
        // Defaults to the present clock time, so that loading does not search the past for alarms.
        m_alarmRtc = jsonInt(clock, "alarmCheckedMs", m_clock.at(host), -kJsonLimit, kJsonLimit);
    }

    if (!mission.isEmpty()) {
        m_startRtc = jsonInt(mission, "startRtcMs", 0, -kJsonLimit, kJsonLimit);
        m_firstSampleRtc = jsonInt(mission, "firstSampleRtcMs", 0, -kJsonLimit, kJsonLimit);
        m_startDelay = static_cast<int>(jsonInt(mission, "startDelay", 0, 0, 0xFFFF));
        m_rate = static_cast<int>(jsonInt(mission, "rate", 0, 0, 255));
        // As many samples as the clock's range holds at one a minute.
        m_samplesDone = jsonInt(mission, "samplesDone", 0, 0, 2 * kJsonLimit / kMinute + 1);
        m_alarmOpen[0] = mission.value(QStringLiteral("lowOpen")).toBool();
        m_alarmOpen[1] = mission.value(QStringLiteral("highOpen")).toBool();
        // The range keeps the value usable by alarmRun(), which turns it into an address: 0 to 11
        // are entries, and -1 is an episode without one.
        m_alarmCurrent[0] = static_cast<int>(jsonInt(mission, "lowCurrent", -1, -1, 11));
        m_alarmCurrent[1] = static_cast<int>(jsonInt(mission, "highCurrent", -1, -1, 11));
        m_alarmEntries[0] = static_cast<int>(jsonInt(mission, "lowEntries", 0, 0, 12));
        m_alarmEntries[1] = static_cast<int>(jsonInt(mission, "highEntries", 0, 0, 12));
    }
    return ok;
}

} // namespace emu
} // namespace onewire
