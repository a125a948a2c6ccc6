/*
 * Emulates a DS1925L at the level of single bytes on the bus. A command frame arrives through
 * receive(), which moves m_phase on from the frame to its CRC, a power slot and the wait for the
 * strong pull-up, while transmit() picks the outgoing byte by the same phase. frameComplete()
 * checks the frame and leaves either a pending job in m_work or a refusal code in m_result; the
 * job is carried out by execute() once functionStrongPullup() reports a long enough hold. User
 * memory, registers, backup and log share the array m_mem, but the running clock lives in m_clock.
 * No timer drives a mission: advanceTo() takes the samples that have come due, so it has to run
 * before code that judges or changes mission state.
 */
#include "onewire/emulator/ds1925/ds1925chip.h"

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
using chiptime::floorDiv;
using chiptime::kSecond;
using namespace registerpage;

// Low byte first: a CRC of 0x1234 inverts to 0xEDCB and goes out as CB ED. The operator ~ works on
// a promoted int, so both bytes are masked back to eight bits.
QByteArray invertedCrc(uint16_t crc)
{
    QByteArray out;
    out.append(static_cast<char>(~crc & 0xFF));
    out.append(static_cast<char>((~crc >> 8) & 0xFF));
    return out;
}

// What the chip sends after a strong pull-up slot: the dummy byte, the data and the
// inverted CRC over the data only.
QByteArray withDummyAndCrc(const QByteArray &data)
{
    const uint16_t crc = crc::crc16Arc(reinterpret_cast<const uint8_t *>(data.constData()),
                                       static_cast<size_t>(data.size()));
    // A 32-byte page becomes 1 + 32 + 2 = 35 bytes. preparePage() builds its all-FF answer to the
    // same length, so a change of layout here has to be made there too.
    return QByteArray(1, '\xFF') + data + invertedCrc(crc);
}

// The command byte that opens an extended command frame.
constexpr uint8_t kExtendedCommand = 0x66;

// The sub-commands of the frame, its first byte after LEN.
enum SubCommand : uint8_t {
    kSubRead = 0x44,
    kSubCopy = 0x99,
    kSubClear = 0x96,
    kSubStart = 0xDD,
    kSubStop = 0xBB,
    kSubBattery = 0x33,
    kSubConvert = 0x4B,
};

// The clear's parameter: what it clears.
constexpr uint8_t kClearUser = 0x00;
constexpr uint8_t kClearMission = 0x01;

// A sub-command as the frame carries it: its name in the trace, the LEN its frame has, and
// whether it takes the full-access password only.
struct SubCommandForm
{
    uint8_t code;
    const char *name;
    // Counts the sub-command byte, its parameters and the password, but neither LEN itself nor the
    // CRC.
    int len;
    bool fullAccessOnly;
};

// The LEN values follow from the parameters: read is 1 + 2 address bytes + 8 password bytes =
// 0x0B, copy has three parameter bytes and gives 0x0C, clear has one and gives 0x0A. The handlers
// index into the frame on the strength of these lengths, so a new parameter needs a new LEN here.
constexpr SubCommandForm kSubCommands[] = {
    {kSubRead, "read", 0x0B, false},
    {kSubCopy, "copy scratchpad", 0x0C, true},
    {kSubClear, "clear", 0x0A, true},
    {kSubStart, "start mission", 0x09, true},
    {kSubStop, "stop mission", 0x09, true},
    {kSubBattery, "battery", 0x01, false},
    {kSubConvert, "forced conversion", 0x01, false},
};

// The form of a sub-command; none for an unknown code.
const SubCommandForm *subCommandForm(uint8_t code)
{
    for (const SubCommandForm &form : kSubCommands) {
        if (form.code == code)
            return &form;
    }
    return nullptr;
}

QString subName(uint8_t sub)
{
    // The lookup may find nothing, because refuse() also names codes that are not in the table.
    const SubCommandForm *form = subCommandForm(sub);
    return hex(sub, 2) + QLatin1Char(' ') + QLatin1String(form ? form->name : "unknown");
}

} // namespace

Ds1925Chip::Ds1925Chip(const Rom &rom)
    : Ds1925Chip(rom, Options())
{
}

Ds1925Chip::Ds1925Chip(const Rom &rom, const Options &options)
    : LoggerChip(rom, modelName(), {kMemorySize, kGeneralStatus, kMip, 0, false, true})
    , m_options(options)
{
    // The order matters: the whole register range is zeroed first, and the non-zero defaults below
    // are then written over parts of it.
    std::fill(m_mem.begin() + kRtc, m_mem.begin() + kRegisterEnd, uint8_t(0x00));
    m_mem[kRtcControl] = kEosc;
    m_mem[kMissionControl] = 0xC0;
    std::fill(m_mem.begin() + kStamp, m_mem.begin() + kStamp + 4, uint8_t(0xFF));
    m_mem[kConfig] = m_options.configCode;
    std::fill(m_mem.begin() + kReadPassword, m_mem.begin() + kRegisterEnd, uint8_t(0xFF));
    const qint64 host = now();
    // The clock counts seconds from local 1970-01-01, as our driver sets it.
    setClockFields(vl::toLocalWallTime(host), false, host);
}

Rom Ds1925Chip::makeRom(quint64 serial)
{
    return romOf(0x53, serial);
}

Ds1925Chip *Ds1925Chip::create(const QJsonObject &description, QString *error)
{
    Rom rom = makeRom();
    if (!descriptionRom(description, 0x53, QStringLiteral("a DS1925L (family 53)"), &rom, error))
        return nullptr;
    // The switches are read before the chip is built because the constructor copies configCode
    // into the register page. A key that is absent or not a boolean leaves the two boolean
    // switches at their defaults.
    Options options;
    options.configCode = static_cast<uint8_t>(jsonInt(description, "ds1925ConfigCode", options.configCode, 0, 0xFF));
    options.startSetsOscillator =
        description.value(QStringLiteral("ds1925StartSetsOscillator")).toBool(options.startSetsOscillator);
    options.fullPageCopy = description.value(QStringLiteral("ds1925FullPageCopy")).toBool(options.fullPageCopy);
    options.successCode = static_cast<uint8_t>(jsonInt(description, "ds1925SuccessCode", options.successCode, 0, 0xFF));
    return withState(new Ds1925Chip(rom, options), description, error);
}

// For example 0x7E80: the high byte 126 gives 63 - 41 = 22, the low byte 128 adds 128 / 512 =
// 0.25, so the result is 22.25 °C.
double Ds1925Chip::rawToCelsius(uint16_t raw)
{
    return (raw >> 8) / 2.0 - 41.0 + (raw & 0xFF) / 512.0;
}

// Counts steps above -41 °C, rounds to the nearest and shifts the count up against the top of the
// word. 22.25 °C in high resolution is 63.25 * 16 = 1012 steps, and 1012 << 5 is 0x7E80. With 8
// bits it is 126.5 steps, rounded up to 127, which gives 0x7F00 or 22.5 °C.
uint16_t Ds1925Chip::celsiusToRaw(double celsius, bool highResolution)
{
    const double steps = highResolution ? 16.0 : 2.0;
    const int top = highResolution ? 2047 : 255;
    const double x = (celsius + 41.0) * steps;
    int n = 0;
    // Written as a negation so that NaN, which fails every comparison, also ends at 0. Both limits
    // are tested before the cast to int, since converting an out-of-range double is undefined.
    if (!(x >= 0.0))
        n = 0;
    else if (x >= top)
        n = top;
    else
        n = std::min(top, static_cast<int>(std::floor(x + 0.5)));
    return static_cast<uint16_t>(highResolution ? n << 5 : n << 8);
}

void Ds1925Chip::setOptions(const Options &options)
{
    m_options = options;
    // The register holds its own copy of the code, so it has to follow the option for the next
    // read to show it.
    m_mem[kConfig] = options.configCode;
}

// ---- clock ----

void Ds1925Chip::setClockFields(const QDateTime &fields, bool twelveHour, qint64 host)
{
    Q_UNUSED(twelveHour);
    // The fields are relabelled as UTC without conversion, so no zone offset or daylight saving
    // shift enters the count. clockFields() reads the count back under the same label. A plain
    // seconds count has no 12-hour form, so that flag has no effect.
    m_clock.set(QDateTime(fields.date(), fields.time(), Qt::UTC).toMSecsSinceEpoch(), host);
}

QDateTime Ds1925Chip::clockFields(qint64 reading) const
{
    return QDateTime::fromMSecsSinceEpoch(reading, Qt::UTC);
}

quint32 Ds1925Chip::seconds(qint64 host) const
{
    // Rounds down and wraps to 32 bits, so a reading of -1 ms belongs to second -1 and shows as
    // 0xFFFFFFFF.
    return static_cast<quint32>(floorDiv(m_clock.at(host), kSecond) & 0xFFFFFFFFLL);
}

quint32 Ds1925Chip::rtcSeconds()
{
    // One host time serves both calls, so the samples taken and the value returned belong to the
    // same moment.
    const qint64 host = now();
    advanceTo(host);
    return seconds(host);
}

// ---- mission engine ----

void Ds1925Chip::advanceTo(qint64 host)
{
    // These conditions are repeated in nextSampleMsecs(); a change to one needs the same change in
    // the other. A rate of 0 has to stop here, because the loop below would otherwise find each
    // next sample due at once until the log is full.
    if (!(m_mem[kGeneralStatus] & kMip) || m_hung || m_batteryExpired || m_rateMs <= 0
        || !(m_mem[kMissionControl] & kEtl))
        return;
    // 125440 samples of one byte, or 62720 of two.
    const qint64 capacity = m_highResolution ? kLogBytes / 2 : kLogBytes;
    for (;;) {
        if (m_samplesDone >= capacity) {
            // The method is called again and again on a full log; the flag keeps the trace to a
            // single note per mission.
            if (!m_fullNoted) {
                m_fullNoted = true;
                note(QStringLiteral("log full after %1 samples: logging stops").arg(m_samplesDone));
            }
            return;
        }
        // Computed from the first sample and not from the previous one, so late calls cause no
        // drift: at a rate of 600 s, sample 3 is due 1800 s after sample 0. A start delay needs no
        // state of its own, as sample 0 simply lies in the future.
        const qint64 next = m_firstSampleHost + m_samplesDone * m_rateMs;
        if (next > host)
            return;
        // Tested when a sample is due, not at the start, so a mission with the oscillator off
        // looks normal until its first conversion.
        if (!m_clock.running()) {
            m_hung = true;
            note(QStringLiteral("mission conversion with the oscillator off: the chip hangs"));
            return;
        }
        // Passes the due time and not the current one, so temperature and clock are those of the
        // scheduled moment even when the call comes hours later. sample() raises m_samplesDone,
        // which is what moves this loop on.
        sample(next);
    }
}

void Ds1925Chip::sample(qint64 host)
{
    const qint64 n = m_samplesDone;
    const uint16_t raw = convert(host, m_highResolution);
    if (m_highResolution) {
        // The log holds the high byte first, the reverse of the latest-conversion register that
        // convert() writes. With 8-bit samples the low byte is 0 and is not stored.
        m_mem[kLogStart + 2 * n] = static_cast<uint8_t>(raw >> 8);
        m_mem[kLogStart + 2 * n + 1] = static_cast<uint8_t>(raw & 0xFF);
    } else {
        m_mem[kLogStart + n] = static_cast<uint8_t>(raw >> 8);
    }
    addU24(kMissionCounter, 1);
    const uint8_t high = static_cast<uint8_t>(raw >> 8);
    // Alarms compare the high byte alone, in steps of 0.5 °C, and a value equal to the threshold
    // counts. With a high threshold of 0x7E any reading from 22.0 °C upwards sets the flag. The
    // flags stay set after the temperature returns; a mission clear resets them.
    if ((m_mem[kTempAlarmEnable] & 0x01) && high <= m_mem[kTempLow])
        m_mem[kAlarmStatus] |= kTlf;
    if ((m_mem[kTempAlarmEnable] & 0x02) && high >= m_mem[kTempHigh])
        m_mem[kAlarmStatus] |= kThf;
    ++m_samplesDone;
    // Comes after the counter, the alarm flags and the latest conversion are updated, so that the
    // mirror includes this sample.
    writeBackup(host);

    LoggedSample s;
    s.index = n;
    s.msecs = host;
    s.rtcSeconds = seconds(host);
    s.raw = raw;
    s.celsius = rawToCelsius(raw);
    m_samples.append(s);
}

uint16_t Ds1925Chip::convert(qint64 host, bool highResolution)
{
    const uint16_t raw = celsiusToRaw(temperatureAt(host), highResolution);
    m_mem[kLatestT] = static_cast<uint8_t>(raw & 0xFF);
    m_mem[kLatestT + 1] = static_cast<uint8_t>(raw >> 8);
    // Counts forced conversions as well as mission samples, unlike the mission counter, which
    // sample() raises.
    addU24(kDeviceCounter, 1);
    return raw;
}

// The backup page mirrors the register page as it reads after the latest mission event.
void Ds1925Chip::writeBackup(qint64 host)
{
    // Goes through readByte() instead of copying m_mem, so the mirror gets the live clock, the
    // fixed bits and 00 in place of the passwords. The register range must not be longer than the
    // 64 bytes between kBackup and kBackupEnd.
    for (int i = 0; i < kRegisterEnd - kRtc; ++i)
        m_mem[kBackup + i] = readByte(kRtc + i, host);
}

void Ds1925Chip::expireBattery()
{
    const qint64 host = now();
    // Takes the samples due up to this moment first; once the flag below is set, advanceTo()
    // returns without sampling.
    advanceTo(host);
    m_batteryExpired = true;
    m_clock.setRunning(false, host);
    m_mem[kAlarmStatus] |= kBor;
    std::fill(m_mem.begin() + kBackup, m_mem.begin() + kBackup + 4, uint8_t(0xFF));
    note(QStringLiteral("battery expired: clock and sampling stop, backup clock FF x 4"));
}

void Ds1925Chip::setU32(int address, quint32 value)
{
    // Low byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        m_mem[address + i] = static_cast<uint8_t>(value >> (8 * i));
}

// ---- memory ----

uint8_t Ds1925Chip::readByte(qint64 address, qint64 host)
{
    // A page stream can run past the end of memory, and a page number in a read frame can point
    // beyond it; such bytes read FF.
    if (address < 0 || address >= kMemorySize)
        return 0xFF;
    const int a = static_cast<int>(address);
    // User memory and the log have no hidden or fixed bits and are returned as stored.
    if (a < kRtc || a >= kLogStart)
        return m_mem[a];
    // The clock bytes are worked out from m_clock; whatever m_mem holds at these four addresses is
    // never returned.
    if (a < kRtc + 4)
        return static_cast<uint8_t>(seconds(host) >> (8 * (a - kRtc)));
    // Bits outside the masks read as fixed values, whatever is stored: an alarm status without
    // flags reads 70, a general status without flags reads C0.
    switch (a) {
    case kTempAlarmEnable:
    case kHumAlarmEnable:
    case kRtcControl:
        return m_mem[a] & 0x03;
    case kMissionControl:
        return m_mem[a] | 0xC0;
    case kAlarmStatus:
        return static_cast<uint8_t>((m_mem[a] & (kBor | kThf | kTlf)) | 0x70);
    case kGeneralStatus:
        return static_cast<uint8_t>((m_mem[a] & (kWfta | kMemclr | kMip)) | 0xC0);
    default:
        break;
    }
    if (a >= kReadPassword && a < kFullPassword + 8)
        return 0x00; // write-only
    if (a < kReadPassword)
        return m_mem[a];
    if (a >= kBackup && a < kBackupEnd)
        return m_mem[a];
    return 0xFF; // 238-25F and 2A0-FFF
}

const QVector<Ds1925Chip::LoggedSample> &Ds1925Chip::samples()
{
    // Catches up first so that samples already due are in the list. The reference is to the chip's
    // own list, which later samples extend and a mission start or clear empties.
    catchUp();
    return m_samples.list();
}

qint64 Ds1925Chip::nextSampleMsecs()
{
    catchUp();
    const qint64 capacity = m_highResolution ? kLogBytes / 2 : kLogBytes;
    // A sample that is due but blocked by one of these states will not come, hence -1 and not a
    // time in the past.
    if (!(m_mem[kGeneralStatus] & kMip) || m_hung || m_batteryExpired || m_rateMs <= 0
        || !(m_mem[kMissionControl] & kEtl) || m_samplesDone >= capacity)
        return -1;
    return m_firstSampleHost + m_samplesDone * m_rateMs;
}

// ---- function layer ----

void Ds1925Chip::exchangeBegins()
{
    m_phase = Phase::Idle;
}

void Ds1925Chip::exchangeEnds()
{
    m_phase = Phase::Idle;
    // Drops a job whose hold never came, so that it cannot run in a later exchange.
    m_work = Work::None;
}

uint8_t Ds1925Chip::transmit(qint64 host)
{
    switch (m_phase) {
    case Phase::FrameCrc:
    case Phase::Page:
    case Phase::Data:
        return m_send.next();
    case Phase::AwaitHold:
        // The master has gone on to another slot without the hold. unpowered() sets the phase to
        // Page or Result, so the repeated call below goes one level deep and then finds a byte to
        // send.
        unpowered(QStringLiteral("no strong pull-up after the start slot"));
        return transmit(host);
    case Phase::Result:
        return m_result;
    default:
        break;
    }
    // The released line reads as ones while the master is writing the frame and during the power
    // slot.
    return 0xFF;
}

void Ds1925Chip::receive(uint8_t line, qint64 host)
{
    switch (m_phase) {
    case Phase::Data:
        // The result of sent() is not used: after a battery or conversion answer there is no next
        // page, and the phase stays Data until the exchange ends or a new command starts.
        m_send.sent();
        break;
    case Phase::FrameLen:
        // The CRC runs over the command byte, LEN and the body; command() has already fed it the
        // 0x66.
        m_crc = crc::crc16ArcByte(m_crc, line);
        m_frameLen = line;
        m_frame.clear();
        // A frame without a body has to be completed here, because FrameBody compares the size
        // after appending a byte and could not match 0.
        if (m_frameLen == 0)
            frameComplete(host);
        else
            m_phase = Phase::FrameBody;
        break;
    case Phase::FrameBody:
        m_crc = crc::crc16ArcByte(m_crc, line);
        m_frame.append(static_cast<char>(line));
        if (m_frame.size() == m_frameLen)
            frameComplete(host);
        break;
    case Phase::FrameCrc:
        if (m_send.sent())
            m_phase = Phase::PowerSlot;
        break;
    case Phase::PowerSlot:
        // The master arms the strong pull-up for this slot; the work begins after it.
        m_phase = m_work == Work::None ? Phase::Result : Phase::AwaitHold;
        break;
    case Phase::Page:
        if (m_send.sent()) {
            // m_work is still Read, so the next slot leads to AwaitHold again and every page needs
            // a hold of its own.
            m_readAddress += m_pageSize;
            m_phase = Phase::PowerSlot;
        }
        break;
    default:
        break;
    }
}

void Ds1925Chip::functionStrongPullup(qint64 micros)
{
    if (m_hung)
        return;
    // A hold counts once, between the start slot and the work. After execute() the phase is no
    // longer AwaitHold, so a second pull-up does not repeat the job.
    if (m_phase != Phase::AwaitHold) {
        note(QStringLiteral("strong pull-up %1 us outside a start slot: ignored").arg(micros));
        return;
    }
    powered(micros, now());
}

bool Ds1925Chip::command(uint8_t cmd, qint64 host)
{
    Q_UNUSED(host);
    if (cmd != kExtendedCommand)
        return false;
    m_crc = crc::crc16ArcByte(0, kExtendedCommand);
    m_work = Work::None;
    // Reads as not done until the frame has been judged, so a result of the previous command
    // cannot show through.
    m_result = kResultNotDone;
    m_phase = Phase::FrameLen;
    return true;
}

bool Ds1925Chip::passwordMatches(int address) const
{
    // With any value other than 0xAA the check is off and every password matches, even in a frame
    // too short to hold one.
    if (m_mem[kPasswordControl] != 0xAA)
        return true;
    // The password is the last eight bytes of the frame, whatever parameters come before it.
    const int at = m_frame.size() - 8;
    if (at < 0)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (static_cast<uint8_t>(m_frame.at(at + i)) != m_mem[static_cast<size_t>(address + i)])
            return false;
    }
    return true;
}

void Ds1925Chip::refuse(uint8_t code, const QString &why)
{
    // Without pending work the power slot leads straight to Result, so a refusal can be read
    // without any strong pull-up.
    m_work = Work::None;
    m_result = code;
    note(QStringLiteral("%1 refused (%2): %3").arg(subName(m_frame.isEmpty() ? 0 : uint8_t(m_frame.at(0))),
                                                   hex(code, 2), why));
}

// The frame's CRC goes out whatever the frame holds; then the frame is checked and its work
// set up, or refused.
void Ds1925Chip::frameComplete(qint64 host)
{
    // Brings the mission up to date before its state decides whether the frame is accepted.
    advanceTo(host);
    m_send.set(invertedCrc(m_crc));
    m_phase = Phase::FrameCrc;
    m_work = Work::None;
    m_result = kResultNotDone;

    // Must come before the rest: it ensures that the frame is not empty, that its code is in the
    // table and that its LEN fits. The unchecked pointer below and the param() calls in the
    // handlers depend on that.
    if (!frameFits())
        return;
    const uint8_t sub = param(0);
    // Tested ahead of the mission state, so a start with a wrong password during a mission answers
    // 11 and not 22. A read is not stopped here; acceptRead() checks its password itself.
    if (subCommandForm(sub)->fullAccessOnly && !passwordMatches(kFullPassword))
        return refuse(kResultPassword, QStringLiteral("wrong full-access password"));
    const bool mission = (m_mem[kGeneralStatus] & kMip) != 0;
    switch (sub) {
    case kSubRead:
        return acceptRead();
    case kSubCopy:
        m_work = Work::Copy;
        return;
    case kSubClear:
        return acceptClear(mission);
    case kSubStart:
        return acceptStart(mission);
    case kSubStop:
        m_work = Work::Stop;
        return;
    case kSubBattery:
        return acceptOutsideMission(mission, Work::Battery, assumed("battery in a mission"));
    case kSubConvert:
        return acceptOutsideMission(mission, Work::Convert, QStringLiteral("forced conversion in a mission"));
    default:
        break;
    }
}

// A known sub-command with the LEN of its frame; else refused.
bool Ds1925Chip::frameFits()
{
    if (m_frame.isEmpty()) {
        refuse(kResultInvalidParameter, QStringLiteral("LEN 0: ") + assumed("bad frame"));
        return false;
    }
    const SubCommandForm *form = subCommandForm(param(0));
    if (!form || m_frameLen != form->len) {
        refuse(kResultInvalidParameter, QStringLiteral("LEN %1: ").arg(hex(m_frameLen, 2)) + assumed("bad frame"));
        return false;
    }
    return true;
}

uint8_t Ds1925Chip::param(int index) const
{
    // There is no bounds check; the index must lie inside the length that frameFits() has
    // confirmed. The cast keeps bytes from 0x80 upwards from turning negative where char is
    // signed.
    return static_cast<uint8_t>(m_frame.at(index));
}

// The read's address: a byte address, or with bit 7 of its second byte a page number (bit 6:
// 64-byte pages); either must start a page.
void Ds1925Chip::acceptRead()
{
    const int b1 = param(1);
    const int b2 = param(2);
    if (b2 & 0x80) {
        // Page numbers count 32-byte units even when 64-byte pages are asked for. The bytes 80 80
        // mean page 128, address 128 * 32 = 0x1000, the start of the log; page 129 with bit 6 set
        // gives 0x1020, which is no multiple of 64 and is refused below.
        const qint64 page = b1 | ((b2 & 0x3F) << 8);
        m_pageSize = (b2 & 0x40) ? 64 : 32;
        m_readAddress = page * 32;
    } else {
        m_pageSize = 32;
        m_readAddress = b1 | (b2 << 8);
    }
    if (m_readAddress % m_pageSize != 0) {
        refuse(kResultInvalidParameter,
               QStringLiteral("read at %1 not on a %2-byte page: ").arg(hex(m_readAddress, 5)).arg(m_pageSize)
                   + assumed("read forms"));
        return;
    }
    // Either password opens the read. A failure is only remembered, and preparePage() then sends
    // FF bytes where the data would be.
    m_readAllowed = passwordMatches(kReadPassword) || passwordMatches(kFullPassword);
    m_work = Work::Read;
    note(QStringLiteral("44 read %1, %2-byte pages%3")
             .arg(hex(m_readAddress, 5))
             .arg(m_pageSize)
             .arg(m_readAllowed ? QString()
                                : QStringLiteral(": wrong password, ") + assumed("wrong read password")));
}

void Ds1925Chip::acceptClear(bool mission)
{
    switch (param(1)) {
    case kClearMission:
        return acceptOutsideMission(mission, Work::ClearMission, assumed("start and clear rules"));
    case kClearUser:
        // Not tied to the mission state: user memory can be cleared while a mission runs.
        m_work = Work::ClearUser;
        return;
    default:
        refuse(kResultInvalidParameter,
               QStringLiteral("clear type %1: ").arg(hex(param(1), 2)) + assumed("bad frame"));
        return;
    }
}

// Work that a mission refuses with 22.
void Ds1925Chip::acceptOutsideMission(bool mission, Work work, const QString &why)
{
    if (mission)
        return refuse(kResultMission, why);
    m_work = work;
}

void Ds1925Chip::acceptStart(bool mission)
{
    if (mission)
        return refuse(kResultMission, assumed("start and clear rules"));
    // The mission clear sets this bit and a start removes it, so each new mission needs a clear
    // first, even after a stop.
    if (!(m_mem[kGeneralStatus] & kMemclr))
        return refuse(kResultAuthorization,
                      QStringLiteral("memory not cleared: ") + assumed("start and clear rules"));
    if ((m_mem[kRate] | (m_mem[kRate + 1] << 8)) == 0)
        return refuse(kResultInvalidParameter, QStringLiteral("rate 0: ") + assumed("bad frame"));
    m_work = Work::Start;
}

qint64 Ds1925Chip::busyMs(Work work)
{
    switch (work) {
    case Work::Read: return 5; // per page
    case Work::ClearMission: return 1500;
    case Work::ClearUser:
    case Work::Battery: return 15;
    case Work::Convert: return 500;
    case Work::Copy:
    case Work::Start:
    case Work::Stop: return 30;
    case Work::None: break;
    }
    return 0;
}

void Ds1925Chip::unpowered(const QString &why)
{
    note(QStringLiteral("%1 not done, %2: ").arg(subName(uint8_t(m_frame.at(0))), why) + assumed("power hold"));
    // A read keeps its job: this page goes out as FF, but the next one is served normally if its
    // hold is long enough. Other work is dropped.
    if (m_work == Work::Read) {
        preparePage(false, now());
        return;
    }
    m_work = Work::None;
    m_result = kResultNotDone;
    m_phase = Phase::Result;
}

void Ds1925Chip::powered(qint64 micros, qint64 host)
{
    // busyMs() is in milliseconds and the hold in microseconds: a read page needs 5000 us, so 4999
    // fails and 5000 passes.
    const qint64 needed = busyMs(m_work) * 1000;
    if (micros < needed) {
        unpowered(QStringLiteral("strong pull-up held %1 us of %2 us").arg(micros).arg(needed));
        return;
    }
    note(QStringLiteral("%1: strong pull-up held %2 us (busy %3 us)")
             .arg(subName(uint8_t(m_frame.at(0))))
             .arg(micros)
             .arg(needed));
    // Time has passed since the frame was accepted. Samples due by now are taken before the job
    // stops, clears or restarts the mission.
    advanceTo(host);
    execute(host);
}

void Ds1925Chip::preparePage(bool valid, qint64 host)
{
    if (!valid || !m_readAllowed) {
        m_send.set(QByteArray(1 + m_pageSize + 2, '\xFF'));
    } else {
        QByteArray data;
        for (int i = 0; i < m_pageSize; ++i)
            data.append(static_cast<char>(readByte(m_readAddress + i, host)));
        // True when the page overlaps the range from the read password up to the backup page.
        if (m_readAddress < kBackup && m_readAddress + m_pageSize > kReadPassword)
            note(QStringLiteral("44 page %1: ").arg(hex(m_readAddress, 5)) + assumed("hidden registers"));
        m_send.set(withDummyAndCrc(data));
    }
    m_phase = Phase::Page;
}

void Ds1925Chip::queueData(uint16_t value)
{
    // The low byte goes first, so a battery value of 0x0C00 is sent as FF 00 0C and the CRC. The
    // phase set here replaces Result, and the master gets the data instead of a result byte.
    QByteArray two;
    two.append(static_cast<char>(value & 0xFF));
    two.append(static_cast<char>(value >> 8));
    m_send.set(withDummyAndCrc(two));
    m_phase = Phase::Data;
}

void Ds1925Chip::execute(qint64 host)
{
    const Work work = m_work;
    // The job is taken off and success is set in advance; the cases below change what differs.
    // Those that break out of the switch leave a result byte to be read, those that return have
    // set up their own answer or hung the chip.
    m_work = Work::None;
    m_result = m_options.successCode;
    m_phase = Phase::Result;
    switch (work) {
    case Work::Read:
        m_work = Work::Read; // the stream goes on page after page
        preparePage(true, host);
        return;
    case Work::Copy:
        m_result = copyScratchpad(host);
        break;
    case Work::ClearMission:
        std::fill(m_mem.begin() + kLogStart, m_mem.end(), uint8_t(0xFF));
        std::fill(m_mem.begin() + kBackup, m_mem.begin() + kBackupEnd, uint8_t(0xFF));
        std::fill(m_mem.begin() + kStamp, m_mem.begin() + kStamp + 4, uint8_t(0xFF));
        setU24(kMissionCounter, 0);
        m_mem[kAlarmStatus] = 0;
        m_mem[kMissionControl] = 0xC0;
        // The EOSC bit and m_clock have to change together, because reads show the bit while the
        // sampling tests the clock.
        m_mem[kRtcControl] &= static_cast<uint8_t>(~kEosc);
        m_clock.setRunning(false, host);
        // A plain assignment, so any mission flags go as MEMCLR is set.
        m_mem[kGeneralStatus] = kMemclr;
        m_samplesDone = 0;
        m_fullNoted = false;
        m_samples.clear();
        note(QStringLiteral("96 01 mission memory cleared: ") + assumed("mission clear"));
        break;
    case Work::ClearUser:
        std::fill(m_mem.begin(), m_mem.begin() + kUserEnd, uint8_t(0xFF));
        note(QStringLiteral("96 00 user memory cleared: ") + assumed("flash programs by AND"));
        break;
    case Work::Start:
        m_result = startMission(host);
        break;
    case Work::Stop:
        if (m_mem[kGeneralStatus] & kMip) {
            // The log, the sample count and the sample list stay, so the results can still be read
            // after the stop.
            m_mem[kGeneralStatus] &= static_cast<uint8_t>(~(kMip | kWfta));
            note(QStringLiteral("BB mission stopped after %1 samples").arg(m_samplesDone));
        } else {
            note(QStringLiteral("BB without a mission: ") + assumed("start and clear rules"));
        }
        break;
    case Work::Battery:
        note(QStringLiteral("33 battery %1").arg(hex(m_battery, 4)));
        queueData(m_battery);
        return;
    case Work::Convert: {
        if (!(m_mem[kRtcControl] & kEosc)) {
            m_hung = true;
            note(QStringLiteral("4B conversion with the oscillator off: the chip hangs"));
            return;
        }
        const uint16_t raw = convert(host, true);
        note(QStringLiteral("4B forced conversion %1").arg(hex(raw, 4)));
        queueData(raw);
        return;
    }
    case Work::None:
        break;
    }
    note(QStringLiteral("result %1: ").arg(hex(m_result, 2)) + assumed("result repeats"));
}

uint8_t Ds1925Chip::copyScratchpad(qint64 host)
{
    const uint8_t ta1 = param(1);
    const uint8_t ta2 = param(2);
    const uint8_t es = param(3);
    const QString what = QStringLiteral("99 copy %1 E/S %2").arg(hex(ta1 | (ta2 << 8), 4), hex(es, 2));
    // The checks run from authorization (33) to address (77) to mission lock (22), and the first
    // that fails gives the answer. Nothing is written before the last one has passed.
    if (!m_scratchpad.authorizes(ta1, ta2, es)) {
        note(what + QStringLiteral(" refused (33): authorization"));
        return kResultAuthorization;
    }
    if (m_options.fullPageCopy && m_scratchpad.last() != 0x1F) {
        note(what + QStringLiteral(" refused (33): the copy does not end at offset 1F"));
        return kResultAuthorization;
    }
    const int base = m_scratchpad.base();
    const int first = m_scratchpad.first();
    const int last = m_scratchpad.last();
    // An end offset before the start would leave nothing to copy, and the loops below would
    // silently do nothing.
    if (base >= kRegisterEnd || last < first) {
        note(what + QStringLiteral(" refused (77): not writable, ") + assumed("bad frame"));
        return kResultInvalidParameter;
    }
    if (base >= kRtc && (m_mem[kGeneralStatus] & kMip)) {
        note(what + QStringLiteral(" refused (22): ") + assumed("registers locked"));
        return kResultMission;
    }
    if (base < kUserEnd) {
        // Programming can clear bits but not set them: F0 stored and 3C written gives 30. Only
        // memory that reads FF, as after a user clear, takes any value unchanged.
        for (int i = first; i <= last; ++i)
            m_mem[static_cast<size_t>(base + i)] &= m_scratchpad.at(i);
        note(what + QStringLiteral(": ") + assumed("flash programs by AND"));
    } else {
        applyRegisters(base, first, last, host);
        note(what);
    }
    m_scratchpad.markCopied();
    return m_options.successCode;
}

void Ds1925Chip::applyRegisters(int base, int first, int last, qint64 host)
{
    bool clockWritten = false;
    // Starts from the running count so that a copy of fewer than four clock bytes keeps the
    // others: at 0x12345678, writing FF to the first byte gives 0x123456FF.
    quint32 clock = seconds(host);
    for (int i = first; i <= last; ++i) {
        const int a = base + i;
        const uint8_t v = m_scratchpad.at(i);
        if (a < kRtc + 4) {
            const int shift = 8 * (a - kRtc);
            clock = (clock & ~(quint32(0xFF) << shift)) | (quint32(v) << shift);
            clockWritten = true;
        } else if (a == kRtcControl) {
            m_mem[a] = v & 0x03;
        } else if (a == kMissionControl) {
            m_mem[a] = v | 0xC0;
        } else if ((a >= 0x204 && a < kLatestT) || a == kTempAlarmEnable || a == kHumAlarmEnable || (a >= kDelay && a < kStamp)
                   || (a >= kPasswordControl && a < kFullPassword + 8)) {
            m_mem[a] = v;
        }
        // latest conversion, status, stamp, counters and configuration are read-only
    }
    // Set once after the loop, so the clock never passes through half-written values. It lands on
    // a whole second and loses its milliseconds.
    if (clockWritten)
        m_clock.set(qint64(clock) * kSecond, host);
    // Runs after any new time is set, and also when the control byte was not written, so the clock
    // follows the stored EOSC bit in either case.
    m_clock.setRunning((m_mem[kRtcControl] & kEosc) != 0, host);
}

uint8_t Ds1925Chip::startMission(qint64 host)
{
    // Comes first because the sample times worked out below depend on whether the clock is
    // running.
    if (m_options.startSetsOscillator) {
        m_mem[kRtcControl] |= kEosc;
        m_clock.setRunning(true, host);
        note(QStringLiteral("EOSC := 1: ") + assumed("start sets oscillator"));
    }
    // With a reading of 1000.4 s the stamp is 1000 and the host time it names is 400 ms ago.
    // Counting from there places the samples on the chip's own second boundaries.
    const qint64 rtc = m_clock.at(host);
    const quint32 stamp = static_cast<quint32>(floorDiv(rtc, kSecond) & 0xFFFFFFFFLL);
    // The chip's second boundary that the stamp names, in host time.
    const qint64 stampHost = m_clock.running() ? host - (rtc - floorDiv(rtc, kSecond) * kSecond) : host;
    const qint64 delay = u24(kDelay);
    const qint64 rate = m_mem[kRate] | (m_mem[kRate + 1] << 8);
    // EHSS selects the unit of the rate: a register value of 10 means 10 s with the bit set and
    // 600 s without it.
    m_rateMs = rate * ((m_mem[kRtcControl] & kEhss) ? kSecond : 60 * kSecond);
    // With no delay this is at or before the present, so the first sample is taken at the next
    // advanceTo().
    m_firstSampleHost = stampHost + delay * 60 * kSecond;
    // Taken over once at the start, because the log layout and its capacity must not change while
    // a mission runs.
    m_highResolution = (m_mem[kMissionControl] & kTlfs) != 0;
    m_samplesDone = 0;
    m_fullNoted = false;
    m_samples.clear();
    setU32(kStamp, stamp);
    setU24(kMissionCounter, 0);
    m_mem[kGeneralStatus] = static_cast<uint8_t>((m_mem[kGeneralStatus] & ~kMemclr) | kMip);
    // Follows the stamp, counter and status writes, so the backup shows the mission as already
    // started.
    writeBackup(host);
    note(QStringLiteral("DD mission started: stamp %1, delay %2 min, rate %3 s, %4-bit%5: ")
             .arg(stamp)
             .arg(delay)
             .arg(m_rateMs / kSecond)
             .arg(m_highResolution ? 16 : 8)
             .arg(m_clock.running() ? QString() : QStringLiteral(", oscillator off"))
         + assumed("stamp at start"));
    if (m_rateMs < 300 * kSecond)
        note(QStringLiteral("rate %1 s: ").arg(m_rateMs / kSecond) + assumed("short rates"));
    if (!(m_mem[kMissionControl] & kEtl))
        note(QStringLiteral("temperature logging off (0x213 bit 0): the mission takes no samples"));
    return m_options.successCode;
}

// ---- state ----

void Ds1925Chip::saveChip(QJsonObject &state, QJsonObject &clock, QJsonObject &mission) const
{
    Q_UNUSED(clock);
    state[QStringLiteral("memory")] = hexDump(m_mem.data(), kBackupEnd);
    int logEnd = kMemorySize;
    // Trailing FF bytes are left out to keep the dump short. Samples that really end in FF are not
    // lost, since loadChip() fills the log with FF before copying.
    while (logEnd > kLogStart && m_mem[static_cast<size_t>(logEnd - 1)] == 0xFF)
        --logEnd;
    state[QStringLiteral("log")] = hexDump(m_mem.data() + kLogStart, logEnd - kLogStart);
    state[QStringLiteral("ds1925ConfigCode")] = m_options.configCode;
    state[QStringLiteral("ds1925StartSetsOscillator")] = m_options.startSetsOscillator;
    state[QStringLiteral("ds1925FullPageCopy")] = m_options.fullPageCopy;
    state[QStringLiteral("ds1925SuccessCode")] = m_options.successCode;
    state[QStringLiteral("battery")] = m_battery;
    state[QStringLiteral("batteryExpired")] = m_batteryExpired;

    // JSON numbers are doubles, which hold whole milliseconds exactly up to 2^53.
    mission[QStringLiteral("firstSampleMs")] = double(m_firstSampleHost);
    mission[QStringLiteral("rateMs")] = double(m_rateMs);
    mission[QStringLiteral("highResolution")] = m_highResolution;
}

bool Ds1925Chip::loadChip(const QJsonObject &state, const QJsonObject &clock, const QJsonObject &mission,
                          qint64 host)
{
    // A part that cannot be read clears this flag but does not stop the loading, so false can come
    // back with the other parts already in place.
    bool ok = true;
    // A loaded dump brings its own configuration byte, which then stays; the option fills the byte
    // in when loadHex() reports false and the key is present.
    if (!loadHex(state, "memory", m_mem.data(), kBackupEnd, &ok)
        && state.contains(QStringLiteral("ds1925ConfigCode")))
        m_mem[kConfig] = m_options.configCode;
    if (state.contains(QStringLiteral("log"))) {
        const QByteArray bytes = QByteArray::fromHex(state.value(QStringLiteral("log")).toString().toLatin1());
        // An oversized log is rejected whole, and the log area keeps what it held.
        if (bytes.size() <= kLogBytes) {
            std::fill(m_mem.begin() + kLogStart, m_mem.end(), uint8_t(0xFF));
            std::copy(bytes.begin(), bytes.end(), m_mem.begin() + kLogStart);
        } else {
            ok = false;
        }
    }
    m_battery = static_cast<uint16_t>(jsonInt(state, "battery", m_battery, 0, 0xFFFF));
    m_batteryExpired = state.value(QStringLiteral("batteryExpired")).toBool(m_batteryExpired);

    if (!clock.isEmpty()) {
        if (m_clock.load(clock, host)) {
            // offsetMs / frozenMs
        } else if (clock.contains(QStringLiteral("seconds"))) {
            m_clock.set(jsonInt(clock, "seconds", 0, 0, 0xFFFFFFFFLL) * kSecond, host);
        } else if (!setHandWrittenTime(clock, false, host)) {
            ok = false; // a hand-written clock needs its local wall time as an ISO date-time
        }
        // Here the bit follows the clock, the reverse of applyRegisters(), because the clock's
        // state has just been restored.
        m_mem[kRtcControl] = static_cast<uint8_t>(m_clock.running() ? (m_mem[kRtcControl] | kEosc)
                                                                     : (m_mem[kRtcControl] & ~kEosc));
    }

    if (!mission.isEmpty()) {
        m_firstSampleHost = jsonInt(mission, "firstSampleMs", 0, -kJsonLimit, kJsonLimit);
        m_rateMs = jsonInt(mission, "rateMs", 0, 0, 16383LL * 60 * kSecond);
        // Must be read before the sample count, whose upper limit depends on the sample size.
        m_highResolution = mission.value(QStringLiteral("highResolution")).toBool();
        m_samplesDone = jsonInt(mission, "samplesDone", 0, 0, m_highResolution ? kLogBytes / 2 : kLogBytes);
        m_fullNoted = false;
    }
    return ok;
}

} // namespace emu
} // namespace onewire
