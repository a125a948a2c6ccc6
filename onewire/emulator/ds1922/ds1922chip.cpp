/*
 * Emulates a 1-Wire temperature and humidity logger by working out, whenever it is asked, what the
 * chip would have done since the last call. Received bytes walk a phase machine that gathers
 * address, authorization and password; a finished command or copy then acts on the memory image
 * and the mission fields. Time enters through advanceTo(), which maps host time to the chip clock
 * and logs all due entries in runs of equal readings. It must therefore run before code that tests
 * or changes mission state. Registers that depend on the clock or have fixed bits are composed
 * when read, so the memory image alone is not what the bus sees.
 */
#include "onewire/emulator/ds1922/ds1922chip.h"

#include "foundation/core/crc.h"
#include "foundation/core/wallclock.h"
#include "onewire/emulator/chipsupport/chipstate.h"
#include "onewire/emulator/chipsupport/chiptime.h"
#include "onewire/emulator/chipsupport/registerpage.h"

#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace onewire {
namespace emu {

namespace {

using namespace chipstate;
using namespace chiptime;
using namespace registerpage;

// The log fills 0x1000 up to this end, 0x2000 = 8192 bytes, the number capacity() divides among
// the channels.
constexpr int kMemSize = 0x3000;
constexpr int kCalibration = 0x240;
constexpr int kLog = 0x1000;

// Calibration words as the datasheet's example gives them.
uint16_t temperatureWord(double celsius)
{
    // The offset of 41 is fixed here for all models, unlike temperatureOffset(). For 24.5 °C this
    // gives 65.5 * 512 = 33536 = 0x8300.
    return static_cast<uint16_t>(std::lround((celsius + 41.0) * 512.0));
}

uint16_t humidityWord(double rh)
{
    // Rounds to a 12-bit code first and then shifts it up by 16, so the low nibble is zero. For 60
    // %RH: 2.8 * 4096 / 5.02 = 2284.6, rounded to 2285 = 0x8ED, stored as 0x8ED0.
    const long code = std::lround((rh * 0.0307 + 0.958) * 65536.0 / 5.02 / 16.0) * 16;
    return static_cast<uint16_t>(std::clamp(code, 0L, 0xFFF0L));
}

// A non-zero low nibble for HRL: the humidity converter's noise, repeatable from a salt.
uint8_t noiseNibble(qint64 salt)
{
    // The result depends on the salt alone. Log entries use their chip-clock time as salt, so
    // working out the same entry again gives the same nibble, however the catch-up was split into
    // calls.
    quint64 x = static_cast<quint64>(salt) * 0x9E3779B97F4A7C15ULL;
    x ^= x >> 29;
    // The remainder is 0 to 14, so adding 1 gives 1 to 15 and the value fits the low nibble
    // without touching the code above it.
    return static_cast<uint8_t>(1 + (x % 15));
}

// The password bytes are kept out of the state file in the clear.
const uint8_t kPasswordMask[16] = {0x5C, 0x13, 0xA7, 0x3E, 0x91, 0x6B, 0xD4, 0x28,
                                   0x7F, 0xC2, 0x05, 0xB8, 0x4A, 0xE6, 0x19, 0x83};

} // namespace

QDateTime Ds1922Chip::LoggedSample::rtcTime() const
{
    return fieldsTime(rtcMsecs);
}

Ds1922Chip::Ds1922Chip(const Rom &rom, Model model)
    : LoggerChip(rom, modelName(model),
                 {kMemSize, kGeneralStatus, kMip, conversionMs(model), hasHumiditySensor(model), true})
    , m_model(model)
{
    initFresh();
}

void Ds1922Chip::initFresh()
{
    // The fills go from wide to narrow: all bytes 0xFF, then the register page area zero, then its
    // tail back to 0xFF. The single registers set further down rely on these fills having run
    // first.
    std::fill(m_mem.begin(), m_mem.end(), uint8_t(0xFF));
    std::fill(m_mem.begin() + 0x200, m_mem.begin() + 0x240, uint8_t(0x00));
    std::fill(m_mem.begin() + 0x238, m_mem.begin() + 0x240, uint8_t(0xFF));
    m_mem[0x21F] = 0xFF;
    m_passwords.fill(0x00);
    // A fresh unit: clock stopped at zeros, nothing programmed, memory cleared.
    const uint8_t latest[4] = {0x20, 0x7F, 0x9F, 0x79};
    std::copy(latest, latest + 4, m_mem.begin() + kLatestT);
    m_mem[kHumAlarmEnable] = 0xFC;
    m_mem[kMissionControl] = 0xC0;
    m_mem[kAlarmStatus] = 0x00;
    m_mem[kGeneralStatus] = kMemclr;
    m_mem[kConfig] = configCode(m_model);
    m_mem[kPasswordControl] = 0x00;

    // The words are stored high byte first, the opposite of the latest-reading registers, which
    // storeLatest() fills low byte first.
    const uint16_t words[4] = {temperatureWord(-10.1297), temperatureWord(-10.0625),
                               temperatureWord(24.6483), temperatureWord(24.5)};
    for (int i = 0; i < 4; ++i) {
        m_mem[kCalibration + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
        m_mem[kCalibration + 2 * i + 1] = static_cast<uint8_t>(words[i] & 0xFF);
    }
    // Both branches need the temperature words to be in place already: the copy in the other
    // branch duplicates the finished page 0x240-0x25F into 0x260-0x27F.
    if (hasHumiditySensor(m_model)) {
        const double rh[6] = {20.0, 17.65, 60.0, 56.41, 90.0, 89.57};
        for (int i = 0; i < 6; ++i) {
            const uint16_t w = humidityWord(rh[i]);
            m_mem[0x248 + 2 * i] = static_cast<uint8_t>(w >> 8);
            m_mem[0x248 + 2 * i + 1] = static_cast<uint8_t>(w & 0xFF);
        }
    } else {
        // The DS1922 keeps a copy of its calibration page in the next page.
        std::copy(m_mem.begin() + 0x240, m_mem.begin() + 0x260, m_mem.begin() + 0x260);
    }
    m_clock = ChipRtc(false);
    m_clock.set(0, now());
    // While this is set, clock reads return the six stored bytes as they are. All zeros name no
    // valid day or month, so they can't come out of a converted clock reading. The first clock
    // write or oscillator start ends this state.
    m_rtcRaw = true;
    note(assumed("fresh registers"));
}

Rom Ds1922Chip::makeRom(quint64 serial)
{
    return romOf(0x41, serial);
}

Ds1922Chip *Ds1922Chip::create(const QJsonObject &description, QString *error)
{
    Model model = Model::DS1922L;
    // The initial model is overwritten only when a name matches; a description without a known
    // model name is refused rather than treated as a DS1922L.
    if (!modelFromName(description.value(QStringLiteral("model")).toString(), &model)) {
        if (error)
            *error = QStringLiteral("unknown DS1922/DS1923 model");
        return nullptr;
    }
    Rom rom = makeRom();
    if (!descriptionRom(description, 0x41, QStringLiteral("a %1 (family 41)").arg(modelName(model)), &rom, error))
        return nullptr;
    return withState(new Ds1922Chip(rom, model), description, error);
}

QString Ds1922Chip::modelName(Model model)
{
    switch (model) {
    case Model::DS1922T: return QStringLiteral("DS1922T");
    case Model::DS1922E: return QStringLiteral("DS1922E");
    case Model::DS1922F: return QStringLiteral("DS1922F");
    case Model::DS1923: return QStringLiteral("DS1923");
    case Model::DS1922L: break;
    }
    return QStringLiteral("DS1922L");
}

// Compares with modelName() so that the two directions can't disagree. The match is exact,
// including case, and a new model has to be added to this list as well as to the switches. On
// failure *model is left unchanged.
bool Ds1922Chip::modelFromName(const QString &name, Model *model)
{
    for (Model m : {Model::DS1922L, Model::DS1922T, Model::DS1922E, Model::DS1922F, Model::DS1923}) {
        if (name == modelName(m)) {
            if (model)
                *model = m;
            return true;
        }
    }
    return false;
}

uint8_t Ds1922Chip::configCode(Model model)
{
    switch (model) {
    case Model::DS1922T: return 0x60;
    case Model::DS1922E: return 0x80;
    case Model::DS1922F: return 0xC0;
    case Model::DS1923: return 0x20;
    case Model::DS1922L: break;
    }
    return 0x40;
}

// The temperature in °C that raw code 0 stands for. Both conversion directions use it, so codes
// from different models can't be compared directly.
int Ds1922Chip::temperatureOffset(Model model)
{
    switch (model) {
    case Model::DS1922T: return -1;
    case Model::DS1922E:
    case Model::DS1922F: return 14;
    case Model::DS1922L:
    case Model::DS1923: break;
    }
    return -41;
}

int Ds1922Chip::conversionMs(Model model)
{
    return model == Model::DS1923 ? 666 : 600;
}

// An 11-bit code in steps of 1/16 °C, placed in the top bits of the word. For 25 °C on a DS1922L:
// (25 + 41) * 16 = 1056, times 32 = 33792 = 0x8400. The high byte alone is then the 8-bit reading
// in steps of 0.5 °C.
uint16_t Ds1922Chip::celsiusToRaw(Model model, double celsius)
{
    const double steps = (celsius - temperatureOffset(model)) * 16.0;
    // Written as a negated comparison so that NaN also ends here, before it could reach lround(),
    // whose result for NaN is unspecified.
    if (!(steps > 0.0))
        return 0x0000;
    if (steps >= 2047.0)
        return 0xFFE0;
    return static_cast<uint16_t>(std::min(2047L, std::lround(steps)) * 32);
}

double Ds1922Chip::rawToCelsius(Model model, uint16_t raw16)
{
    // Also works for 8-bit readings, as their low byte is zero. 0x8400 on a DS1922L gives 132 / 2
    // - 41 = 25.0, and each step of 32 in the low byte adds 0.0625 °C.
    return (raw16 >> 8) / 2.0 + temperatureOffset(model) + (raw16 & 0xFF) / 512.0;
}

// A 12-bit code in the top bits with the low nibble left zero, so that the noise can be ORed in
// later. For 50 %RH: 2.493 * 4096 / 5.02 = 2034.1, so the code is 2034 = 0x7F2 and the result
// 0x7F20. NaN gives 0, as in celsiusToRaw().
uint16_t Ds1922Chip::humidityToRaw(double rh)
{
    const double ival = (rh * 0.0307 + 0.958) * 4096.0 / 5.02;
    if (!(ival > 0.0))
        return 0x0000;
    if (ival >= 4095.0)
        return 0xFFF0;
    return static_cast<uint16_t>(std::min(4095L, std::lround(ival)) << 4);
}

double Ds1922Chip::rawToHumidity(uint16_t raw16)
{
    // The shift drops the noise nibble, so 0x7F20 and 0x7F2B both give about 49.995 %RH.
    return ((raw16 >> 4) * 5.02 / 4096.0 - 0.958) / 0.0307;
}

double Ds1922Chip::raw8ToHumidity(uint8_t hrh)
{
    // The same formula on an 8-bit scale: 0x7F gives about 49.9 %RH.
    return (hrh * 5.02 / 256.0 - 0.958) / 0.0307;
}

int Ds1922Chip::capacity(bool temperature, bool humidity, bool temperature16, bool humidity16)
{
    const int tb = temperature16 ? 2 : 1;
    const int hb = humidity16 ? 2 : 1;
    // With both channels the count is rounded down to a multiple of 256. One 16-bit and one 8-bit
    // channel give 8192 / 3 = 2730, rounded down to 2560 entries; equal widths give 4096 or 2048
    // exactly. The result is never zero, which the slot calculation in entryRun() relies on.
    if (temperature && humidity)
        return 8192 / (tb + hb) / 256 * 256;
    if (humidity)
        return 8192 / hb;
    return 8192 / tb;
}

int Ds1922Chip::humiditySegment(bool temperature, bool humidity, bool temperature16, bool humidity16)
{
    // The humidity block follows a full temperature block. With 16-bit temperature and 8-bit
    // humidity that is 0x1000 + 2560 * 2 = 0x2400; with the widths swapped it is 0x1A00. A channel
    // logged alone starts at the beginning of the log.
    if (temperature && humidity)
        return kLog + capacity(true, true, temperature16, humidity16) * (temperature16 ? 2 : 1);
    return kLog;
}

// ---- clock ----

void Ds1922Chip::writeRtcBytes(const std::array<int, 7> &written, qint64 host)
{
    // A negative entry in written means that byte was not written, so its value comes from
    // current: the stored bytes while the clock is raw, otherwise the running clock's own fields.
    const qint64 linear = m_clock.at(host);
    BcdClock::Bytes current{};
    if (m_rtcRaw)
        std::copy(m_mem.begin() + kRtc, m_mem.begin() + kRtc + 6, current.begin());
    else
        current = m_bcd.bytes(linear);
    // Writing the seconds restarts the second; otherwise the running second goes on.
    const qint64 fraction = (written[0] >= 0 || m_rtcRaw) ? 0 : posMod(linear, kSecond);
    m_clock.set(m_bcd.write(written, current, fraction), host);
    // From here on the registers read from the clock instead of the stored bytes, so this must
    // follow the use of the raw bytes above.
    m_rtcRaw = false;
}

void Ds1922Chip::setClockFields(const QDateTime &fields, bool twelveHour, qint64 host)
{
    m_clock.set(m_bcd.setFields(fields, twelveHour), host);
    m_rtcRaw = false;
}

void Ds1922Chip::setOscillator(bool run, qint64 host)
{
    if (run && !m_clock.running()) {
        // Raw bytes do not tick. A write with no byte given turns them into a clock reading and
        // clears the raw state, so the oscillator starts from what the registers showed.
        if (m_rtcRaw) {
            std::array<int, 7> none;
            none.fill(-1);
            writeRtcBytes(none, host);
        }
        m_clock.setRunning(true, host);
        note(QStringLiteral("oscillator started"));
    } else if (m_clock.setRunning(run, host)) {
        note(QStringLiteral("oscillator stopped"));
    }
    // Rebuilds the register from the stored rate-unit bit and the new oscillator bit. applyCopy()
    // depends on this and stores EHSS before it calls here.
    m_mem[kRtcControl] = static_cast<uint8_t>((m_mem[kRtcControl] & kEhss) | (run ? kEosc : 0));
}

void Ds1922Chip::setOscillatorRunning(bool on)
{
    const qint64 host = now();
    // Entries due up to now have to be logged before the clock can stop, because advanceTo() does
    // nothing while the oscillator is off.
    advanceTo(host);
    setOscillator(on, host);
}

void Ds1922Chip::setPasswords(const QByteArray &read, const QByteArray &full, bool enabled)
{
    // Bytes 0-7 hold the read password and 8-15 the full one. A shorter argument is filled up with
    // zero bytes and a longer one is cut after eight.
    for (int i = 0; i < 8; ++i) {
        m_passwords[i] = i < read.size() ? static_cast<uint8_t>(read.at(i)) : 0x00;
        m_passwords[8 + i] = i < full.size() ? static_cast<uint8_t>(full.at(i)) : 0x00;
    }
    // 0xAA is the one value passwordAccepted() takes as enabled; any other switches the check off.
    m_mem[kPasswordControl] = enabled ? 0xAA : 0x00;
}

// ---- mission engine ----

void Ds1922Chip::advanceTo(qint64 host)
{
    // A stopped clock or a hung chip freezes the mission without ending it: MIP stays set and
    // nothing is logged or counted down.
    if (!(m_mem[kGeneralStatus] & kMip) || !m_clock.running() || m_hung)
        return;
    const qint64 linear = m_clock.at(host);
    if (m_rateMs > 0) {
        // The waiting flag is tested again after waitRuns(), because an alarm found there clears
        // it. The entries from the alarm sample onwards are then logged in the same call.
        if (m_mem[kGeneralStatus] & kWfta)
            waitRuns(linear);
        if (!(m_mem[kGeneralStatus] & kWfta))
            logRuns(linear);
    }
    // The remaining delay is computed from the start time instead of being counted down step by
    // step, so a gap of any length gives the right value. With a delay of 5, at 2 min 30 s after
    // the start the registers hold 3. They stay at the counted-down value, and startMission()
    // reads them again for the next mission.
    const qint64 minutes = std::max<qint64>(0, floorDiv(linear - m_startRtc, kMinute));
    const qint64 remaining = m_delayMinutes - std::min(minutes, m_delayMinutes);
    m_mem[kDelay] = static_cast<uint8_t>(remaining & 0xFF);
    m_mem[kDelay + 1] = static_cast<uint8_t>((remaining >> 8) & 0xFF);
    m_mem[kDelay + 2] = static_cast<uint8_t>((remaining >> 16) & 0xFF);
}

// The wake-ups while waiting for a temperature alarm up to the reading linear: a run of
// wake-ups whose high byte does not alarm leaves only the last one's conversion.
void Ds1922Chip::waitRuns(qint64 linear)
{
    // Only the high byte is compared, since that is all the alarm test looks at. Readings that
    // differ in the low byte alone stay in one run.
    const auto code = [this](qint64 at) { return quint64(celsiusToRaw(m_model, temperatureAt(at)) >> 8); };
    while (m_mem[kGeneralStatus] & kWfta) {
        const qint64 next = m_firstWakeRtc + m_wakes * m_rateMs;
        if (next > linear)
            return;
        const qint64 first = m_clock.hostOf(next);
        // Tests the reading without converting or setting flags. If it alarms, waitingWake()
        // performs the conversion and leaves the waiting state, which also ends the loop.
        if (temperatureAlarm(celsiusToRaw(m_model, temperatureAt(first)), false)) {
            waitingWake(next);
            return;
        }
        // The limit counts the wake-ups due, including this one: 25 minutes past it at a 10-minute
        // rate gives 2 + 1 = 3.
        const qint64 run = sameCodeRun(first, m_rateMs, floorDiv(linear - next, m_rateMs) + 1, code);
        // The skipped wake-ups are counted here and the last one counts itself in waitingWake(). A
        // run of 3 adds 2 here and 1 there, to both the device counter and m_wakes.
        addU24(kDeviceCounter, run - 1);
        m_wakes += run - 1;
        waitingWake(next + (run - 1) * m_rateMs);
    }
}

// The log entries due by the reading linear, a run of equal readings at a time.
void Ds1922Chip::logRuns(qint64 linear)
{
    if (m_full || linear < m_logStartRtc)
        return;
    // The entry at the log start itself is due at once, hence the + 1: at exactly m_logStartRtc
    // one entry is due, and one rate later two.
    qint64 end = floorDiv(linear - m_logStartRtc, m_rateMs) + 1; // entries due by now
    // Without rollover the log counts as full when an entry beyond the capacity falls due, not
    // when the last slot is filled.
    const bool full = !m_rollover && end > m_capacity;
    if (full)
        end = m_capacity;
    if (end > m_samplesDone) {
        // Entries before keepFrom still reach the log memory and the counters but not the sample
        // list, so a long catch-up does not build samples that would be dropped again.
        const qint64 keepFrom = end - m_samples.prepare(end - m_samplesDone);
        // Both readings are packed into one code so that a change in either ends the run. Humidity
        // goes in without its noise, which differs from entry to entry and would break up the
        // runs. A channel that is not logged contributes a constant 0.
        const auto code = [this](qint64 at) {
            const quint64 t = m_logT ? celsiusToRaw(m_model, temperatureAt(at)) : 0;
            const quint64 h = m_logH ? humidityToRaw(humidityAt(at)) : 0;
            return (t << 16) | h;
        };
        // entryRun() raises m_samplesDone by the run length, which is what moves this loop on.
        while (m_samplesDone < end) {
            const qint64 rtc = m_logStartRtc + m_samplesDone * m_rateMs;
            const qint64 run = sameCodeRun(m_clock.hostOf(rtc), m_rateMs, end - m_samplesDone, code);
            entryRun(rtc, run, end, keepFrom);
        }
    }
    if (full) {
        m_full = true;
        note(QStringLiteral("log full after %1 entries: logging and conversions stop").arg(m_samplesDone));
    }
}

// One real conversion: it updates the latest-reading registers, the device counter and the base
// class's conversion time, but neither the log nor the alarm flags. The callers decide what the
// reading means. Without a humidity sensor the humidity request is ignored.
Ds1922Chip::Conversion Ds1922Chip::convert(qint64 host, bool temperature, bool humidity, qint64 salt)
{
    Conversion c;
    if (temperature)
        c.temperature = celsiusToRaw(m_model, temperatureAt(host));
    if (humidity && hasHumiditySensor(m_model))
        c.humidity = static_cast<uint16_t>(humidityToRaw(humidityAt(host)) | noiseNibble(salt));
    storeLatest(c, temperature, humidity);
    addU24(kDeviceCounter, 1);
    conversionAt(host);
    return c;
}

void Ds1922Chip::storeLatest(const Conversion &c, bool temperature, bool humidity)
{
    // Low byte first, while the log stores the high byte first: 0x8400 puts 0x00 at kLatestT and
    // 0x84 after it. The registers of a channel that was not converted keep their old reading.
    if (temperature) {
        m_mem[kLatestT] = static_cast<uint8_t>(c.temperature & 0xFF);
        m_mem[kLatestT + 1] = static_cast<uint8_t>(c.temperature >> 8);
    }
    if (humidity && hasHumiditySensor(m_model)) {
        m_mem[kLatestH] = static_cast<uint8_t>(c.humidity & 0xFF);
        m_mem[kLatestH + 1] = static_cast<uint8_t>(c.humidity >> 8);
    }
}

// The high byte against the 8-bit thresholds at thresholds (low, high), where the enable
// register at enable allows (bit 0 low, bit 1 high).
bool Ds1922Chip::alarm(uint16_t raw16, int thresholds, int enable, uint8_t lowFlag, uint8_t highFlag,
                       bool setFlags)
{
    // Both thresholds are inclusive and the low byte is ignored. On a DS1922L a high threshold of
    // 0x84 therefore alarms from 25.0 °C, and as a low threshold the same value still alarms at
    // 25.4375 °C (0x84E0).
    const uint8_t high = static_cast<uint8_t>(raw16 >> 8);
    const bool low = (m_mem[enable] & 0x01) && high <= m_mem[thresholds];
    const bool above = (m_mem[enable] & 0x02) && high >= m_mem[thresholds + 1];
    // Flags are only added here, so they stay set after the reading has returned to its range,
    // until clearMemory() resets them. Callers that just want the answer pass setFlags as false.
    if (setFlags)
        m_mem[kAlarmStatus] |= static_cast<uint8_t>((low ? lowFlag : 0) | (above ? highFlag : 0));
    return low || above;
}

bool Ds1922Chip::temperatureAlarm(uint16_t raw16, bool setFlags)
{
    return alarm(raw16, kTempLow, kTempAlarmEnable, kTlf, kThf, setFlags);
}

bool Ds1922Chip::humidityAlarm(uint16_t raw16, bool setFlags)
{
    return alarm(raw16, kHumLow, kHumAlarmEnable, kHlf, kHhf, setFlags);
}

void Ds1922Chip::waitingWake(qint64 rtc)
{
    // Humidity is converted along with temperature when it will be logged, although temperature
    // alone decides about the alarm.
    const Conversion c = convert(m_clock.hostOf(rtc), true, m_logH, rtc);
    ++m_wakes;
    if (!temperatureAlarm(c.temperature, false))
        return;
    // Moving the log start to this wake-up makes the alarm sample entry 0 for logRuns(). The alarm
    // flag is not set here; entryRun() sets it when it logs that entry.
    m_mem[kGeneralStatus] &= static_cast<uint8_t>(~kWfta);
    m_logStartRtc = rtc;
    m_alarmStart = true;
    note(QStringLiteral("temperature alarm after %1 wake-ups: logging starts: ").arg(m_wakes)
         + assumed("samples after an alarm start"));
    // The alarm sample itself is entry 0; its conversion is not repeated.
    addU24(kDeviceCounter, -1);
}

// count entries of equal readings, the first at rtc; end is the entry count the catch-up
// reaches, entries from keepFrom on are kept for inspection.
void Ds1922Chip::entryRun(qint64 rtc, qint64 count, qint64 end, qint64 keepFrom)
{
    // Kept because m_samplesDone changes below while the entry times are still counted from the
    // first entry of this run.
    const qint64 n0 = m_samplesDone;
    const qint64 first = m_clock.hostOf(rtc);
    Conversion c;
    c.temperature = m_logT ? celsiusToRaw(m_model, temperatureAt(first)) : uint16_t(0);
    const uint16_t humidity = m_logH ? humidityToRaw(humidityAt(first)) : uint16_t(0);
    const auto entryRtc = [&](qint64 n) { return rtc + (n - n0) * m_rateMs; };
    // The noise comes from each entry's own time, so the log bytes, the latest registers and the
    // sample list agree on an entry's humidity even though it is computed anew for each.
    const auto humidityOf = [&](qint64 n) { return static_cast<uint16_t>(humidity | noiseNibble(entryRtc(n))); };
    // The time stamp registers take the chip clock at the first entry, not at the mission start,
    // so they include the start delay or the wait for an alarm.
    if (n0 == 0) {
        const BcdClock::Bytes t = m_bcd.bytes(rtc);
        std::copy(t.begin(), t.begin() + 6, m_mem.begin() + kStamp);
    }
    // Only the entries whose log bytes stay are stored.
    for (qint64 n = std::max(n0, end - m_capacity); n < n0 + count; ++n) {
        // With rollover the oldest entries are overwritten: at a capacity of 2560, entry 2560 goes
        // to slot 0. Without it logRuns() limits the entries to the capacity and the slot equals
        // the entry number.
        const int slot = static_cast<int>(n % m_capacity);
        if (m_logT && m_t16) {
            m_mem[kLog + 2 * slot] = static_cast<uint8_t>(c.temperature >> 8);
            m_mem[kLog + 2 * slot + 1] = static_cast<uint8_t>(c.temperature & 0xFF);
        } else if (m_logT) {
            m_mem[kLog + slot] = static_cast<uint8_t>(c.temperature >> 8);
        }
        const uint16_t h = humidityOf(n);
        if (m_logH && m_h16) {
            m_mem[m_humidityStart + 2 * slot] = static_cast<uint8_t>(h >> 8);
            m_mem[m_humidityStart + 2 * slot + 1] = static_cast<uint8_t>(h & 0xFF);
        } else if (m_logH) {
            m_mem[m_humidityStart + slot] = static_cast<uint8_t>(h >> 8);
        }
    }
    // One test covers the whole run, since its readings are equal. Humidity is tested without
    // noise, which lies in the low nibble and can't change the high byte compared.
    if (m_logT)
        temperatureAlarm(c.temperature, true);
    if (m_logH)
        humidityAlarm(humidity, true);
    // Only the last entry of the run is visible in the latest-reading registers, as each
    // conversion replaces the one before.
    const qint64 last = n0 + count - 1;
    c.humidity = humidityOf(last);
    storeLatest(c, m_logT, m_logH);
    addU24(kDeviceCounter, count);
    // The alarm sample of an alarm start is not counted.
    addU24(kMissionCounter, count - ((m_alarmStart && n0 == 0) ? 1 : 0));
    conversionAt(m_clock.hostOf(entryRtc(last)));
    m_samplesDone += count;

    for (qint64 n = std::max(n0, keepFrom); n <= last; ++n) {
        LoggedSample s;
        s.index = n;
        s.msecs = m_clock.hostOf(entryRtc(n));
        // The entry time can run past the range the clock registers can show, so it is wrapped
        // into that span.
        s.rtcMsecs = posMod(entryRtc(n), rtcSpan());
        s.hasTemperature = m_logT;
        s.hasHumidity = m_logH;
        // An 8-bit channel keeps only the high byte, so the listed sample has the resolution a
        // reader of the log memory gets: 0x84E0 becomes 0x8400.
        s.temperature = m_logT ? (m_t16 ? c.temperature : static_cast<uint16_t>(c.temperature & 0xFF00))
                               : uint16_t(0);
        const uint16_t h = m_logH ? humidityOf(n) : uint16_t(0);
        s.humidity = m_h16 ? h : static_cast<uint16_t>(h & 0xFF00);
        // Converted even when the channel is not logged; hasTemperature and hasHumidity tell
        // whether the values mean anything.
        s.celsius = rawToCelsius(m_model, s.temperature);
        s.rh = m_h16 ? rawToHumidity(s.humidity) : raw8ToHumidity(static_cast<uint8_t>(s.humidity >> 8));
        m_samples.add(s);
    }
}

void Ds1922Chip::startMission(qint64 host)
{
    const uint8_t control = m_mem[kMissionControl];
    const uint8_t status = m_mem[kGeneralStatus];
    const bool humiditySensor = hasHumiditySensor(m_model);
    const bool logT = control & kEtl;
    const bool logH = humiditySensor && (control & kEhl);
    // The rate is 14 bits wide, so the top two bits are ignored: 0x4001 counts as 1. loadChip()
    // limits the saved rate to the same 16383 units.
    const int rate = (m_mem[kRate] | (m_mem[kRate + 1] << 8)) & 0x3FFF;
    // All reasons are collected before refusing, so the trace names each condition that failed. No
    // mission field or register has been changed by then.
    QStringList refused;
    if (status & kMip)
        refused << QStringLiteral("mission in progress");
    if (!(status & kMemclr))
        refused << QStringLiteral("memory not cleared");
    if (!logT && !logH)
        refused << QStringLiteral("no channel to log");
    if (rate == 0)
        refused << assumed("rate 0 refused");
    if (!refused.isEmpty()) {
        refuse(QStringLiteral("CC start mission refused: ") + refused.join(QStringLiteral(", ")));
        return;
    }
    m_logT = logT;
    m_logH = logH;
    m_t16 = control & kTlfs;
    m_h16 = control & kHlfs;
    m_rollover = control & kRo;
    m_capacity = capacity(m_logT, m_logH, m_t16, m_h16);
    m_humidityStart = humiditySegment(m_logT, m_logH, m_t16, m_h16);
    // EHSS selects the unit of the rate only: a rate of 10 is 600000 ms with it clear and 10000 ms
    // with it set. The start delay below is in minutes either way.
    m_rateMs = rate * ((m_mem[kRtcControl] & kEhss) ? kSecond : kMinute);
    m_delayMinutes = u24(kDelay);
    m_startRtc = m_clock.at(host);
    m_firstWakeRtc = m_startRtc + m_delayMinutes * kMinute;
    // This holds for a plain start. When the mission waits for an alarm, waitingWake() replaces it
    // with the time of the alarm sample.
    m_logStartRtc = m_firstWakeRtc;
    m_wakes = 0;
    m_samplesDone = 0;
    m_alarmStart = false;
    m_full = false;
    m_samples.clear();
    // Starting uses up the cleared state, so another mission is refused until clear memory has run
    // again.
    uint8_t newStatus = static_cast<uint8_t>((status & ~kMemclr) | kMip);
    // Waiting for an alarm needs temperature readings. Without the temperature channel the mission
    // logs from the end of the delay as if the bit were clear.
    if (control & kSuta) {
        if (m_logT)
            newStatus |= kWfta;
        else
            note(assumed("alarm start without temperature"));
    }
    m_mem[kGeneralStatus] = newStatus;
    note(QStringLiteral("CC mission started: rate %1 %2, delay %3 min, capacity %4%5: ")
             .arg(rate)
             .arg((m_mem[kRtcControl] & kEhss) ? QStringLiteral("s") : QStringLiteral("min"))
             .arg(m_delayMinutes)
             .arg(m_capacity)
             .arg((newStatus & kWfta) ? QStringLiteral(", waiting for a temperature alarm") : QString())
         + assumed("delay from start"));
    if (!m_clock.running())
        note(assumed("start without oscillator"));
    // With a delay of 0 the first wake-up or entry is due at the start itself. This call takes it,
    // so the status and all mission fields must be set by now.
    advanceTo(host);
}

void Ds1922Chip::stopMission()
{
    // The log, the counters and the sample list are kept so that the mission can still be read
    // out.
    m_mem[kGeneralStatus] &= static_cast<uint8_t>(~kMip);
    note(QStringLiteral("33 mission stopped after %1 entries").arg(m_samplesDone));
}

void Ds1922Chip::clearMemory()
{
    if (m_mem[kGeneralStatus] & kMip) {
        refuse(QStringLiteral("96 clear memory refused: mission in progress"));
        return;
    }
    // The log bytes themselves are not erased, and rate, delay and device counter also keep their
    // values. What is reset is the time stamp, the mission counter, the alarm flags and the sample
    // list.
    std::fill(m_mem.begin() + kStamp, m_mem.begin() + kStamp + 6, uint8_t(0));
    setU24(kMissionCounter, 0);
    m_mem[kAlarmStatus] = 0;
    // This is the bit startMission() requires.
    m_mem[kGeneralStatus] |= kMemclr;
    m_samplesDone = 0;
    m_alarmStart = false;
    m_samples.clear();
    note(QStringLiteral("96 clear memory: ") + assumed("clear keeps rate"));
}

void Ds1922Chip::forcedConversion(qint64 host)
{
    sendOnes();
    if (m_mem[kGeneralStatus] & kMip) {
        refuse(QStringLiteral("55 forced conversion refused: mission in progress"));
        return;
    }
    if (!m_clock.running()) {
        // From now on advanceTo() does nothing and nextWakeMsecs() reports no wake-up.
        m_hung = true;
        note(QStringLiteral("55 forced conversion with the oscillator off: the chip hangs"));
        return;
    }
    // The host time serves as the noise salt, as this reading belongs to no log entry. It does set
    // the alarm flags, unlike the conversions made while waiting for an alarm.
    const Conversion c = convert(host, true, true, host);
    temperatureAlarm(c.temperature, true);
    if (hasHumiditySensor(m_model))
        humidityAlarm(c.humidity, true);
    note(QStringLiteral("55 forced conversion: temperature %1, humidity %2")
             .arg(hex(c.temperature, 4), hex(c.humidity, 4)));
}

// ---- memory ----

uint8_t Ds1922Chip::readByte(qint64 address, qint64 host)
{
    if (address < 0 || address >= kMemSize)
        return 0xFF;
    const int a = static_cast<int>(address);
    if (a < 0x200 || a >= kLog)
        return m_mem[a];
    // The clock registers are worked out from the running clock for each byte read; the bytes in
    // m_mem count only while the clock is raw.
    if (a < kRtc + 6)
        return m_rtcRaw ? m_mem[a] : m_bcd.bytes(m_clock.at(host))[a - kRtc];
    switch (a) {
    case kTempAlarmEnable: return m_mem[a] & 0x03;
    case kHumAlarmEnable: return m_mem[a] | 0xFC;
    // The oscillator bit is taken from the clock itself, so it shows the actual state whatever the
    // stored byte says.
    case kRtcControl: return static_cast<uint8_t>((m_mem[a] & kEhss) | (m_clock.running() ? kEosc : 0));
    case kMissionControl: return m_mem[a] | 0xC0;
    case kAlarmStatus:
        // Bits 4-6 read as 1. Without a humidity sensor the mask also hides bits 2 and 3: a stored
        // 0x0F reads 0x7F on a DS1923 and 0x73 on the other models.
        return static_cast<uint8_t>(0x70 | (m_mem[a] & (hasHumiditySensor(m_model) ? 0x8F : 0x83)));
    case kGeneralStatus: return static_cast<uint8_t>(0xC0 | (m_mem[a] & (kWfta | kMemclr | kMip)));
    case 0x21F: return 0xFF;
    default: break;
    }
    // The passwords live in m_passwords and read back as zeros, even for a reader who gave the
    // full password.
    if (a >= kReadPassword && a < kFullPassword + 8)
        return 0x00;
    if (a >= 0x238 && a < kCalibration)
        return 0xFF;
    if (a >= 0x280)
        return 0xFF;
    return m_mem[a];
}

void Ds1922Chip::applyCopy(int base, int first, int last, qint64 host)
{
    // Clock bytes are collected first and written in one go, so a copy of several fields is
    // converted as one date. The -1 entries mark the fields this copy did not touch.
    std::array<int, 7> rtc;
    rtc.fill(-1);
    bool anyRtc = false;
    int rtcControl = -1;
    for (int i = first; i <= last; ++i) {
        const int address = base + i;
        const uint8_t v = m_scratchpad.at(i);
        if (address < 0x200) {
            m_mem[address] = v;
        } else if (address < kRtc + 6) {
            rtc[address - kRtc] = v;
            anyRtc = true;
        } else if (address <= kHumHigh) {
            m_mem[address] = v;
        } else if (address == kTempAlarmEnable) {
            m_mem[address] = v & 0x03;
        } else if (address == kHumAlarmEnable) {
            m_mem[address] = v | 0xFC;
        } else if (address == kRtcControl) {
            // Held back until the clock bytes are written. A copy that sets the time and starts
            // the oscillator then runs from the new time.
            rtcControl = v;
        } else if (address == kMissionControl) {
            m_mem[address] = v | 0xC0;
        } else if (address >= kDelay && address < kDelay + 3) {
            m_mem[address] = v;
        } else if (address == kPasswordControl) {
            m_mem[address] = v;
        } else if (address >= kReadPassword && address < kFullPassword + 8) {
            m_passwords[address - kReadPassword] = v;
        }
        // everything else is read-only
    }
    if (anyRtc)
        writeRtcBytes(rtc, host);
    if (rtcControl >= 0) {
        // The rate unit must be stored first, because setOscillator() takes EHSS from the register
        // and adds the oscillator bit.
        m_mem[kRtcControl] = static_cast<uint8_t>(rtcControl & kEhss);
        setOscillator((rtcControl & kEosc) != 0, host);
    }
}

// ---- function layer ----

void Ds1922Chip::silence(const QString &why)
{
    // A wrong password also stops the chip answering, while refuse() below just sends ones for a
    // command that can't be carried out.
    note(why + QStringLiteral(": wrong password, silent until reset"));
    sendOnes();
    stopAnswering();
}

void Ds1922Chip::refuse(const QString &why)
{
    note(why);
    sendOnes();
}

uint8_t Ds1922Chip::transmit(qint64 host)
{
    if (m_phase == Phase::CopyDone)
        return m_answerPhase;
    if (m_phase != Phase::ReadMemory)
        return 0xFF;
    // After the data of a page the reader supplies its CRC bytes. Those do not come from memory,
    // so the address is not used for them.
    if (!m_reader.sendingData())
        return m_reader.crcByte();
    const qint64 address = m_reader.address();
    // Marks in the trace, once, that the latest-reading registers were read before any conversion,
    // when they still hold the values from initFresh().
    if (!m_notedSnapshot && !m_hasConversion && address >= kLatestT && address < kLatestH + 2) {
        m_notedSnapshot = true;
        note(assumed("fresh registers"));
    }
    return readByte(address, host);
}

void Ds1922Chip::receive(uint8_t line, qint64 host)
{
    // m_step counts the bytes within a phase and goes back to 0 whenever a phase that gathers
    // bytes follows. The password bytes are part of the sequence even when checking is off, so the
    // host has to send all eight in any case.
    switch (m_phase) {
    case Phase::CopyAuth:
        m_copyAuth[m_step++] = line;
        if (m_step == 3) {
            m_phase = Phase::CopyPassword;
            m_step = 0;
        }
        break;
    case Phase::CopyPassword:
        m_password[m_step++] = line;
        if (m_step == 8)
            finishCopy(host);
        break;
    case Phase::ReadAddress:
        if (m_reader.takeAddress(line)) {
            m_phase = Phase::ReadPassword;
            m_step = 0;
        }
        break;
    case Phase::ReadPassword:
        m_password[m_step++] = line;
        if (m_step == 8) {
            const QString what = QStringLiteral("69 read memory %1").arg(hex(m_reader.address(), 4));
            // The password is checked before the address, so a wrong password gives silence even
            // for an address outside the memory.
            if (!passwordAccepted(true)) {
                silence(what);
            } else if (m_reader.address() >= kMemSize) {
                refuse(what + QStringLiteral(" refused: no such address"));
            } else {
                note(what);
                m_phase = Phase::ReadMemory;
                m_reader.startData();
            }
        }
        break;
    case Phase::ReadMemory:
        // The reader is told which byte was sent so that it can move on. The end of memory is
        // checked after each finished slot, since the address changes there.
        if (m_reader.slotDone(sentByte()) && m_reader.address() >= kMemSize)
            sendOnes(); // past the last page: 1s
        break;
    case Phase::CommandPassword:
        m_password[m_step++] = line;
        if (m_step == 8) {
            if (!passwordAccepted(false)) {
                silence(QStringLiteral("%1 command").arg(hex(m_pendingCommand, 2)));
            } else {
                // The command does not run with the last password byte but with the dummy byte
                // that follows, whose value is ignored.
                m_phase = Phase::CommandDummy;
                m_step = 0;
            }
        }
        break;
    case Phase::CommandDummy:
        runCommand(host);
        break;
    case Phase::CopyDone:
        break;
    }
}

bool Ds1922Chip::passwordAccepted(bool readAllowed) const
{
    if (m_mem[kPasswordControl] != 0xAA)
        return true;
    // The full password opens everything. The read password, tested below, counts only where
    // readAllowed is set, which is the case for read memory but not for copy or the other
    // commands.
    if (std::equal(m_password.begin(), m_password.end(), m_passwords.begin() + 8))
        return true;
    return readAllowed && std::equal(m_password.begin(), m_password.end(), m_passwords.begin());
}

bool Ds1922Chip::command(uint8_t cmd, qint64 host)
{
    Q_UNUSED(host);
    // Only the byte sequence is chosen here; nothing is executed until its last byte has arrived.
    // 0x55 takes no password and goes straight to the dummy byte, and an unknown code returns
    // false.
    if (cmd == 0x99)
        m_phase = Phase::CopyAuth;
    else if (cmd == 0x69)
        m_phase = Phase::ReadAddress;
    else if (cmd == 0x96 || cmd == 0xCC || cmd == 0x33)
        m_phase = Phase::CommandPassword; // the password, a dummy byte, then the command runs
    else if (cmd == 0x55)
        m_phase = Phase::CommandDummy;
    else
        return false;
    m_reader.begin(cmd);
    m_pendingCommand = cmd;
    m_step = 0;
    return true;
}

void Ds1922Chip::runCommand(qint64 host)
{
    // Due entries are logged first, because a conversion among them can make the chip busy and so
    // decide the test below. It also lets a stop keep every entry due before it.
    advanceTo(host);
    sendOnes();
    if (isBusy(host)) {
        refuse(QStringLiteral("%1 refused: conversion in progress").arg(hex(m_pendingCommand, 2)));
        return;
    }
    switch (m_pendingCommand) {
    case 0x96:
        clearMemory();
        break;
    case 0xCC:
        startMission(host);
        break;
    case 0x33:
        if (m_mem[kGeneralStatus] & kMip)
            stopMission();
        else
            refuse(QStringLiteral("33 stop mission refused: no mission in progress"));
        break;
    case 0x55:
        forcedConversion(host);
        break;
    default:
        break;
    }
}

void Ds1922Chip::finishCopy(qint64 host)
{
    // Nothing the copy could change is touched until all checks have passed. Catching up first
    // makes the busy and mission tests see the present state, and entries due before the copy are
    // logged under the old clock settings.
    advanceTo(host);
    const QString what = QStringLiteral("99 copy %1 E/S %2")
                             .arg(hex(m_copyAuth[0] | (m_copyAuth[1] << 8), 4), hex(m_copyAuth[2], 2));
    if (!passwordAccepted(false)) {
        silence(what);
        return;
    }
    if (!m_scratchpad.authorizes(m_copyAuth[0], m_copyAuth[1], m_copyAuth[2])) {
        refuse(what + QStringLiteral(" refused: authorization"));
        return;
    }
    const int base = m_scratchpad.base();
    const int first = m_scratchpad.first();
    const int last = m_scratchpad.last();
    // The copy may begin at any offset but normally has to end at the last byte of the 32-byte
    // page; m_fullPageCopy decides whether an earlier end is refused or just noted.
    if (last != 0x1F) {
        if (m_fullPageCopy) {
            refuse(what + QStringLiteral(" refused: ending offset is not 1F (switch fullPageCopy)"));
            return;
        }
        note(what + QStringLiteral(": a copy ending before the page end is accepted: ") + assumed("partial copy"));
    }
    if (isBusy(host)) {
        refuse(what + QStringLiteral(" refused: conversion in progress"));
        return;
    }
    const int lo = base + first;
    const int hi = base + last;
    if (last < first)
        return refuse(what + QStringLiteral(" refused: nothing to copy"));
    // Tests whether the copied range overlaps 0x200-0x23F. A running mission locks these
    // registers, while copies into the user memory below 0x200 stay possible.
    if ((m_mem[kGeneralStatus] & kMip) && lo < kCalibration && hi >= 0x200) {
        refuse(what + QStringLiteral(": ") + assumed("locked copy"));
        return;
    }
    // A copy that includes the password control must reach the last byte of the full password.
    // Otherwise checking could be switched on with passwords this copy did not fully set.
    if (m_passwordsTogether && lo <= kPasswordControl && hi >= kPasswordControl
        && hi < kFullPassword + 7) {
        refuse(what + QStringLiteral(" refused: password control written without both passwords (switch passwordsTogether)"));
        return;
    }
    m_scratchpad.markCopied();
    note(QStringLiteral("99 copy %1..%2, answer %3 (switch copyAnswerPhase)").arg(hex(lo, 4), hex(hi, 4), hex(m_answerPhase, 2)));
    applyCopy(base, first, last, host);
    m_phase = Phase::CopyDone;
}

// ---- inspection ----

bool Ds1922Chip::waitingForAlarm()
{
    // The flag may be out of date: an alarm since the last call would have ended the wait, and
    // catching up finds it.
    catchUp();
    return (m_mem[kGeneralStatus] & kWfta) != 0;
}

const QVector<Ds1922Chip::LoggedSample> &Ds1922Chip::samples()
{
    catchUp();
    return m_samples.list();
}

qint64 Ds1922Chip::nextWakeMsecs()
{
    catchUp();
    // After catching up, the conditions are the ones under which no further conversion comes
    // without some outside action. Otherwise the time is that of the next wake-up or, once
    // logging, of the next entry.
    if (!(m_mem[kGeneralStatus] & kMip) || m_rateMs <= 0 || !m_clock.running() || m_full || m_hung)
        return -1;
    if (m_mem[kGeneralStatus] & kWfta)
        return m_clock.hostOf(m_firstWakeRtc + m_wakes * m_rateMs);
    return m_clock.hostOf(m_logStartRtc + m_samplesDone * m_rateMs);
}

// ---- state ----

void Ds1922Chip::saveChip(QJsonObject &state, QJsonObject &clock, QJsonObject &mission) const
{
    QByteArray mem(reinterpret_cast<const char *>(m_mem.data()), int(m_mem.size()));
    // The password area of the image is zeroed in the copy, so the hex dump can't carry password
    // bytes.
    mem.replace(kReadPassword, 16, QByteArray(16, '\0'));
    state[QStringLiteral("memory")] = QString::fromLatin1(mem.toHex());
    // XOR with the fixed mask is its own inverse; loadChip() applies the same mask to get the
    // passwords back.
    QByteArray masked(16, '\0');
    for (int i = 0; i < 16; ++i)
        masked[i] = static_cast<char>(m_passwords[i] ^ kPasswordMask[i]);
    state[QStringLiteral("passwordsMasked")] = QString::fromLatin1(masked.toHex());
    state[QStringLiteral("fullPageCopy")] = m_fullPageCopy;
    state[QStringLiteral("copyAnswerPhase")] = m_answerPhase;
    state[QStringLiteral("passwordsTogether")] = m_passwordsTogether;

    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far more than these
    // millisecond values need.
    mission[QStringLiteral("startRtcMs")] = double(m_startRtc);
    mission[QStringLiteral("delayMinutes")] = double(m_delayMinutes);
    mission[QStringLiteral("rateMs")] = double(m_rateMs);
    mission[QStringLiteral("firstWakeRtcMs")] = double(m_firstWakeRtc);
    mission[QStringLiteral("logStartRtcMs")] = double(m_logStartRtc);
    mission[QStringLiteral("wakes")] = double(m_wakes);
    mission[QStringLiteral("full")] = m_full;
    mission[QStringLiteral("alarmStart")] = m_alarmStart;
    mission[QStringLiteral("logTemperature")] = m_logT;
    mission[QStringLiteral("logHumidity")] = m_logH;
    mission[QStringLiteral("temperature16")] = m_t16;
    mission[QStringLiteral("humidity16")] = m_h16;
    mission[QStringLiteral("rollover")] = m_rollover;

    m_bcd.save(clock);
    // Needed to tell stored clock bytes that were never a valid date from a stopped clock with a
    // real reading.
    clock[QStringLiteral("raw")] = m_rtcRaw;
}

bool Ds1922Chip::loadChip(const QJsonObject &state, const QJsonObject &clock, const QJsonObject &mission,
                          qint64 host)
{
    bool ok = true;
    loadHex(state, "memory", m_mem.data(), int(m_mem.size()), &ok);
    std::array<uint8_t, 16> masked{};
    if (loadHex(state, "passwordsMasked", masked.data(), 16, &ok)) {
        for (int i = 0; i < 16; ++i)
            m_passwords[i] = masked[i] ^ kPasswordMask[i];
    }
    // Clears the password area even if the loaded memory has bytes there; the passwords come from
    // the masked key alone.
    std::fill(m_mem.begin() + kReadPassword, m_mem.begin() + kReadPassword + 16, uint8_t(0));
    // The configuration byte follows the model of this chip and not the loaded image, so a state
    // taken from another model can't change what the chip reports itself to be.
    m_mem[kConfig] = configCode(m_model);
    m_fullPageCopy = state.value(QStringLiteral("fullPageCopy")).toBool(m_fullPageCopy);
    m_answerPhase = static_cast<uint8_t>(jsonInt(state, "copyAnswerPhase", m_answerPhase, 0, 0xFF));
    m_passwordsTogether = state.value(QStringLiteral("passwordsTogether")).toBool(m_passwordsTogether);

    if (!clock.isEmpty()) {
        // The 12-hour mode comes first because both fallbacks below use it. The time is taken from
        // the saved clock, else from a hand-written time, else from the host's local time.
        m_bcd.loadMode(clock);
        if (m_clock.load(clock, host))
            m_rtcRaw = !m_clock.running() && clock.value(QStringLiteral("raw")).toBool(false);
        else if (!setHandWrittenTime(clock, m_bcd.twelveHour(), host))
            setClockFields(vl::toLocalWallTime(host), m_bcd.twelveHour(), host);
        // Brings the stored oscillator bit in line with the clock just loaded, which may differ
        // from the memory image.
        m_mem[kRtcControl] = static_cast<uint8_t>((m_mem[kRtcControl] & kEhss) | (m_clock.running() ? kEosc : 0));
    } else {
        // Without a saved clock the oscillator bit decides; the clock keeps its anchor.
        m_clock.setRunning((m_mem[kRtcControl] & kEosc) != 0, m_clock.hostRef());
    }

    if (!mission.isEmpty()) {
        m_startRtc = jsonInt(mission, "startRtcMs", 0, -kJsonLimit, kJsonLimit);
        m_delayMinutes = jsonInt(mission, "delayMinutes", 0, 0, 0xFFFFFF);
        m_rateMs = jsonInt(mission, "rateMs", 0, 0, 16383 * kMinute);
        m_firstWakeRtc = jsonInt(mission, "firstWakeRtcMs", 0, -kJsonLimit, kJsonLimit);
        m_logStartRtc = jsonInt(mission, "logStartRtcMs", 0, -kJsonLimit, kJsonLimit);
        // As many wake-ups as the clock's range holds at the rate.
        const qint64 most = 2 * kJsonLimit / std::max<qint64>(1, m_rateMs) + 1;
        // The limit keeps m_wakes * m_rateMs and the matching product for the entries within about
        // twice kJsonLimit, so a damaged file can't make the time calculations overflow.
        m_wakes = jsonInt(mission, "wakes", 0, 0, most);
        m_samplesDone = jsonInt(mission, "samplesDone", 0, 0, most);
        m_full = mission.value(QStringLiteral("full")).toBool();
        m_alarmStart = mission.value(QStringLiteral("alarmStart")).toBool();
        m_logT = mission.value(QStringLiteral("logTemperature")).toBool();
        // A state that asks for humidity on a model without the sensor is loaded with that channel
        // off, which also affects the capacity computed below.
        m_logH = mission.value(QStringLiteral("logHumidity")).toBool() && hasHumiditySensor(m_model);
        m_t16 = mission.value(QStringLiteral("temperature16")).toBool();
        m_h16 = mission.value(QStringLiteral("humidity16")).toBool();
        m_rollover = mission.value(QStringLiteral("rollover")).toBool();
    }
    // Capacity and humidity start are not saved but derived, so this has to follow the loading of
    // the channel flags. Without a mission section it uses the flags the chip already has.
    m_capacity = capacity(m_logT, m_logH, m_t16, m_h16);
    m_humidityStart = humiditySegment(m_logT, m_logH, m_t16, m_h16);
    if ((m_mem[kGeneralStatus] & kMip) && m_rateMs <= 0) {
        // A hand-written state with MIP set but no mission behind it.
        m_mem[kGeneralStatus] &= static_cast<uint8_t>(~kMip);
        ok = false;
    }
    return ok;
}

} // namespace emu
} // namespace onewire
