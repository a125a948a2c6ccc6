/*
 * Runs a bus exchange with an emulated logger as a small state machine. functionBegin() opens it,
 * functionTx() supplies the chip's byte for a slot, and functionRx() takes the byte on the line
 * and moves m_step and the send positions. The first byte is a command, offered to the derived
 * chip before the shared scratchpad commands. Entry points that depend on time read the host clock
 * once, call advanceTo() with it and use that same value afterwards, so one access sees one
 * moment. Saving and loading split the state between common keys and those of the derived chip.
 */
#include "onewire/emulator/chipsupport/loggerchip.h"

#include "foundation/core/clock.h"
#include "onewire/emulator/chipsupport/chipstate.h"
#include "onewire/emulator/chipsupport/chiptime.h"

#include <QJsonValue>
#include <algorithm>
#include <limits>

namespace onewire {
namespace emu {

using namespace chipstate;

LoggerChip::LoggerChip(const Rom &rom, const QString &model, const Layout &layout)
    : RomDevice(rom, model)
    , m_mem(static_cast<size_t>(layout.memorySize), uint8_t(0xFF))
    , m_profile(layout.humidity)
    , m_layout(layout)
{
}

Rom LoggerChip::romOf(uint8_t family, quint64 serial)
{
    Rom rom{};
    rom[0] = family;
    // rom[1] takes the lowest serial byte and rom[6] bits 40 to 47; higher bits of serial are
    // dropped.
    for (int i = 0; i < 6; ++i)
        rom[1 + i] = static_cast<uint8_t>(serial >> (8 * i));
    return withCrc(rom);
}

bool LoggerChip::descriptionRom(const QJsonObject &description, uint8_t family, const QString &what, Rom *rom,
                                QString *error)
{
    QString problem;
    if (description.contains(QStringLiteral("rom"))
        && !parseRom(description.value(QStringLiteral("rom")).toString(), rom))
        problem = QStringLiteral("\"rom\" must hold 14 or 16 hexadecimal digits");
    else if ((*rom)[0] != family)
        problem = QStringLiteral("the ROM is not one of ") + what;
    if (error && !problem.isEmpty())
        *error = problem;
    return problem.isEmpty();
}

qint64 LoggerChip::now()
{
    return vl::Clock::instance().currentMSecsSinceEpoch();
}

QString LoggerChip::assumed(const char *name)
{
    return QStringLiteral("ASSUMED(%1)").arg(QLatin1String(name));
}

void LoggerChip::note(const QString &line)
{
    if (m_trace.add(line))
        traceAssumed(line);
    else
        traceNote(line);
}

// ---- profile and clock ----

void LoggerChip::setTemperature(double celsius)
{
    m_profile.setTemperature(celsius);
}

void LoggerChip::setProfile(const QVector<TemperaturePoint> &points)
{
    m_profile.setPoints(points);
}

void LoggerChip::setProfile(std::function<double(qint64)> fn)
{
    m_profile.setTemperatureFunction(std::move(fn));
}

void LoggerChip::setTemperatureProfile(std::function<double(qint64)> fn)
{
    m_profile.setTemperatureFunction(std::move(fn));
}

void LoggerChip::setClimateProfile(const QVector<ClimatePoint> &points)
{
    m_profile.setPoints(points);
}

void LoggerChip::setHumidity(double rh)
{
    m_profile.setHumidity(rh);
}

void LoggerChip::setHumidityProfile(std::function<double(qint64)> fn)
{
    m_profile.setHumidityFunction(std::move(fn));
}

double LoggerChip::humidityAt(qint64 msecs) const
{
    return m_profile.humidityAt(msecs);
}

double LoggerChip::temperatureAt(qint64 msecs) const
{
    return m_profile.temperatureAt(msecs);
}

void LoggerChip::setRtc(const QDateTime &fields, bool twelveHour)
{
    const qint64 host = now();
    // The mission is brought up to now under the old reading first; otherwise the time already
    // elapsed would be worked out with a clock that has just jumped.
    advanceTo(host);
    setClockFields(fields, twelveHour, host);
}

QDateTime LoggerChip::rtc()
{
    const qint64 host = now();
    advanceTo(host);
    return clockFields(m_clock.at(host));
}

QDateTime LoggerChip::clockFields(qint64 reading) const
{
    return chiptime::fieldsTime(reading);
}

bool LoggerChip::setHandWrittenTime(const QJsonObject &clock, bool twelveHour, qint64 host)
{
    const QDateTime t = QDateTime::fromString(clock.value(QStringLiteral("time")).toString(), Qt::ISODate);
    if (!t.isValid())
        return false;
    // Rebuilt from the bare date and time so that a zone in the text does not shift the fields:
    // "12:00:00+02:00" sets the clock to 12:00, not 10:00.
    setClockFields(QDateTime(t.date(), t.time(), Qt::UTC), twelveHour, host);
    return true;
}

bool LoggerChip::isBusy(qint64 host) const
{
    // The host >= m_lastConversionHost test matters when the conversion lies in the future, as
    // after host time was set back: the negative difference would otherwise count as inside the
    // window. The window excludes its end, so a conversionMs of 0 is never busy.
    return m_busyEnabled && m_hasConversion && host >= m_lastConversionHost
           && host - m_lastConversionHost < m_layout.conversionMs;
}

void LoggerChip::conversionAt(qint64 host)
{
    m_lastConversionHost = host;
    m_hasConversion = true;
}

uint32_t LoggerChip::u24(int address) const
{
    return readU24(m_mem.data() + address);
}

void LoggerChip::setU24(int address, uint32_t value)
{
    writeU24(m_mem.data() + address, value);
}

void LoggerChip::addU24(int address, qint64 n)
{
    // The mask makes the counter wrap at 24 bits: 0xFFFFFE plus 3 stores 0x000001.
    setU24(address, static_cast<uint32_t>((u24(address) + quint64(n)) & 0xFFFFFF));
}

qint64 LoggerChip::sameCodeRun(qint64 first, qint64 step, qint64 count,
                               const std::function<quint64(qint64)> &code) const
{
    // Also keeps a zero step away from the division below.
    if (count <= 1 || step <= 0)
        return 1;
    const qint64 until = m_profile.linearUntil(first);
    qint64 last = count - 1; // the last sample that may belong to the run
    // The end of the linear stretch still belongs to it, so with until 10500 ms after first and a
    // step of 1000, last is 10 and up to eleven samples qualify. Where until equals first, last is
    // 0 and the run is one sample.
    if (until < std::numeric_limits<qint64>::max())
        last = std::min(last, (until - first) / step);
    const quint64 c = code(first);
    qint64 lo = 0; // code(lo) == c
    qint64 hi = last;
    // Between profile points the code moves one way only: the samples that match form a prefix.
    while (lo < hi) {
        // Rounds up so that the search ends: with lo 3 and hi 4, rounding down would give mid 3,
        // and a match would leave lo unchanged forever.
        const qint64 mid = lo + (hi - lo + 1) / 2;
        if (code(first + mid * step) == c)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo + 1;
}

// ---- inspection ----

void LoggerChip::catchUp()
{
    advanceTo(now());
}

uint8_t LoggerChip::peek(int address)
{
    const qint64 host = now();
    advanceTo(host);
    return readByte(address, host);
}

void LoggerChip::poke(int address, uint8_t value)
{
    if (address >= 0 && size_t(address) < m_mem.size())
        m_mem[static_cast<size_t>(address)] = value;
}

QByteArray LoggerChip::memory(int address, int count)
{
    const qint64 host = now();
    advanceTo(host);
    // A negative count gives an empty array, and the upper bound keeps a huge count from reserving
    // and reading without limit.
    const int n = std::clamp(count, 0, std::max(0x10000, m_layout.memorySize + 0x100));
    QByteArray out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(static_cast<char>(readByte(qint64(address) + i, host)));
    return out;
}

bool LoggerChip::missionRunning()
{
    // The status bit is stored memory that the mission engine updates lazily, so without catching
    // up it could still show a mission that has ended by now.
    catchUp();
    return (m_mem[static_cast<size_t>(m_layout.missionStatus)] & m_layout.missionBit) != 0;
}

qint64 LoggerChip::missionSamples()
{
    catchUp();
    return m_samplesDone;
}

bool LoggerChip::busy()
{
    const qint64 host = now();
    advanceTo(host);
    return isBusy(host);
}

bool LoggerChip::hung()
{
    catchUp();
    return m_hung;
}

// ---- function layer ----

void LoggerChip::sendOnes()
{
    m_step = Step::Ones;
}

void LoggerChip::finishWrite()
{
    // Covers a write the master cut short. A write that filled the scratchpad was noted in
    // functionRx(), which also left this step, so it is not noted twice.
    if (m_step == Step::WriteScratch && m_scratchpad.writingData())
        note(m_scratchpad.writeNote());
}

void LoggerChip::functionBegin()
{
    // Must come before m_step is overwritten, since it looks at the step of the exchange that is
    // ending.
    finishWrite();
    m_step = m_hung ? Step::Ones : Step::Command;
    exchangeBegins();
}

void LoggerChip::functionReset()
{
    finishWrite();
    m_step = Step::Idle;
    exchangeEnds();
}

uint8_t LoggerChip::functionTx()
{
    if (m_hung)
        return 0xFF;
    const qint64 host = now();
    advanceTo(host);
    uint8_t b = 0xFF;
    switch (m_step) {
    case Step::WriteScratchCrc:
        // The CRC goes out inverted, low byte first: 0x1234 is sent as 0xCB, then 0xED. Further
        // slots read 0xFF.
        if (m_crcSent == 0)
            b = static_cast<uint8_t>(~m_scratchpad.writeCrc() & 0xFF);
        else if (m_crcSent == 1)
            b = static_cast<uint8_t>((~m_scratchpad.writeCrc() >> 8) & 0xFF);
        break;
    case Step::ReadScratch:
        b = m_readBack.next();
        break;
    case Step::Chip:
        b = transmit(host);
        break;
    default:
        break;
    }
    // Kept before the busy window masks it, so sentByte() tells what the line did not show.
    // functionRx() moves on whether or not the chip is busy, so bytes masked here are lost, not
    // delayed.
    m_sent = b;
    return isBusy(host) ? 0xFF : b;
}

void LoggerChip::functionRx(uint8_t line)
{
    if (m_hung)
        return;
    const qint64 host = now();
    switch (m_step) {
    case Step::Command:
        advanceTo(host);
        // Set before command() runs so that the chip can replace it from there, for instance with
        // sendOnes(); setting it afterwards would undo that choice.
        m_step = Step::Chip;
        if (command(line, host))
            break;
        if (line == 0x0F) {
            m_scratchpad.beginWrite();
            m_step = Step::WriteScratch;
        } else if (line == 0xAA) {
            m_readBack.set(m_scratchpad.readBack());
            m_step = Step::ReadScratch;
            note(m_scratchpad.readNote());
        } else {
            note(QStringLiteral("unknown function command %1").arg(hex(line, 2)));
            m_step = Step::Ones;
        }
        break;
    case Step::WriteScratch:
        if (m_scratchpad.write(line)) {
            m_step = Step::WriteScratchCrc;
            m_crcSent = 0;
            note(m_scratchpad.writeNote());
        }
        break;
    case Step::WriteScratchCrc:
        // Stops at 2, the state in which both CRC bytes are out, however long the master goes on
        // reading.
        m_crcSent = std::min(m_crcSent + 1, 2);
        break;
    case Step::ReadScratch:
        m_readBack.sent();
        break;
    case Step::Chip:
        receive(line, host);
        break;
    case Step::Idle:
    case Step::Ones:
        break;
    }
}

// ---- saved state ----

QJsonObject LoggerChip::saveState() const
{
    QJsonObject o;
    o[QStringLiteral("model")] = model();
    m_scratchpad.save(o);
    if (m_layout.conversionMs > 0)
        o[QStringLiteral("conversionBusy")] = m_busyEnabled;
    if (m_layout.canHang)
        o[QStringLiteral("hung")] = m_hung;

    QJsonObject clock;
    m_clock.save(clock);
    // The reading again as readable date fields; ChipRtc::load() does not use it, while
    // setHandWrittenTime() takes this key.
    clock[QStringLiteral("time")] = clockFields(m_clock.at(now())).toString(Qt::ISODateWithMs);
    QJsonObject mission;
    mission[QStringLiteral("samplesDone")] = double(m_samplesDone);
    if (m_layout.conversionMs > 0) {
        mission[QStringLiteral("lastConversionMs")] = double(m_lastConversionHost);
        mission[QStringLiteral("hasConversion")] = m_hasConversion;
    }
    // Has to run before clock and mission are put into o, because a QJsonObject is stored by value
    // and keys added later would not reach the saved state.
    saveChip(o, clock, mission);
    o[QStringLiteral("clock")] = clock;
    o[QStringLiteral("mission")] = mission;
    o[QStringLiteral("profile")] = m_profile.save();
    return o;
}

bool LoggerChip::loadState(const QJsonObject &state)
{
    // A malformed part clears ok but loading carries on, so after false the chip holds a mixture
    // of old and new state; withState() deletes such a chip.
    bool ok = true;
    const qint64 host = now();
    m_step = Step::Idle;
    exchangeEnds();

    if (!m_scratchpad.load(state))
        ok = false;
    if (m_layout.conversionMs > 0)
        m_busyEnabled = state.value(QStringLiteral("conversionBusy")).toBool(m_busyEnabled);
    if (m_layout.canHang)
        m_hung = state.value(QStringLiteral("hung")).toBool(m_hung);
    const QJsonObject mission = state.value(QStringLiteral("mission")).toObject();
    if (!mission.isEmpty() && m_layout.conversionMs > 0) {
        m_lastConversionHost = jsonInt(mission, "lastConversionMs", 0, -kJsonLimit, kJsonLimit);
        m_hasConversion = mission.value(QStringLiteral("hasConversion")).toBool();
    }
    if (!loadChip(state, state.value(QStringLiteral("clock")).toObject(), mission, host))
        ok = false;

    const QJsonObject profile = state.value(QStringLiteral("profile")).toObject();
    if (!profile.isEmpty() && !m_profile.load(profile))
        ok = false;
    // Comes last because it works through the time since the state was saved, which needs the
    // clock, mission and profile already loaded. Run before the profile, it would measure those
    // samples with the old temperatures.
    advanceTo(host);
    return ok;
}

} // namespace emu
} // namespace onewire
