/*
 * Plays the ROM layer of an emulated 1-Wire device, one time slot at a time. In a slot driveBit()
 * gives the level the device puts on the line, then slotDone() takes the level that resulted and
 * moves the state on, so the two must alternate in that order. After a reset the first eight slots
 * form a ROM command, which leads to reading, matching or searching the ROM or straight to the
 * function hooks. The phases share m_bitIndex and m_shift, so a new command or the function layer
 * starts them from zero.
 */
#include "onewire/emulator/device.h"

#include <QJsonValue>

namespace onewire {
namespace emu {

RomDevice::RomDevice(const Rom &rom, const QString &model)
    : m_rom(rom)
    , m_wireRom(rom)
    , m_model(model)
{
}

bool RomDevice::reset()
{
    // m_resumeFlag is not cleared here: a Resume command comes after a reset and depends on what
    // the last Match or Search left in it.
    functionReset();
    m_phase = Phase::RomCommand;
    m_bitIndex = 0;
    m_shift = 0;
    m_searchStep = 0;
    m_txByte = 0xFF;
    return true;
}

int RomDevice::driveBit(int masterBit)
{
    Q_UNUSED(masterBit);
    switch (m_phase) {
    case Phase::ReadRom:
        return wireRomBit(m_bitIndex);
    case Phase::SearchRom:
        // A search spends three slots on a bit: the bit, its complement, then the master's choice,
        // in which the device answers 1 and so leaves the line to the master.
        if (m_searchStep == 0)
            return wireRomBit(m_bitIndex);
        if (m_searchStep == 1)
            return wireRomBit(m_bitIndex) ^ 1;
        return 1;
    case Phase::Function:
        // Fetched once, before the first slot of a byte, and sent lowest bit first: 0x4B goes out
        // as 1,1,0,1,0,0,1,0.
        if (m_bitIndex == 0)
            m_txByte = functionTx();
        return (m_txByte >> m_bitIndex) & 1;
    case Phase::Idle:
    case Phase::RomCommand:
    case Phase::MatchRom:
    case Phase::Silent:
        break;
    }
    return 1;
}

void RomDevice::slotDone(int line)
{
    line = line ? 1 : 0;
    switch (m_phase) {
    case Phase::RomCommand:
        m_shift = static_cast<uint8_t>(m_shift | (line << m_bitIndex));
        if (++m_bitIndex == 8)
            romCommand(m_shift);
        break;
    case Phase::ReadRom:
        if (++m_bitIndex == 64) {
            romSent();
            enterFunction();
        }
        break;
    case Phase::MatchRom:
        // Match compares with the undamaged ROM; damage changes what the device sends, not the
        // address it answers to here.
        if (line != trueRomBit(m_bitIndex)) {
            m_phase = Phase::Silent;
            break;
        }
        if (++m_bitIndex == 64) {
            m_resumeFlag = true;
            enterFunction();
        }
        break;
    case Phase::SearchRom:
        // The line level of the first two slots is ignored, since other devices may pull it low as
        // well. Only the third slot, the master's choice, decides whether this device stays in the
        // search.
        if (m_searchStep < 2) {
            ++m_searchStep;
            break;
        }
        m_searchStep = 0;
        // The choice is compared with the bit that was sent, so a damaged device is found under
        // its damaged ROM.
        if (line != wireRomBit(m_bitIndex)) {
            m_phase = Phase::Silent;
            break;
        }
        if (++m_bitIndex == 64) {
            romSent();
            m_resumeFlag = true;
            enterFunction();
        }
        break;
    case Phase::Function:
        m_shift = static_cast<uint8_t>(m_shift | (line << m_bitIndex));
        if (++m_bitIndex == 8) {
            // Copied and cleared before the call, so whatever functionRx() does to the phase or
            // the counters stands.
            const uint8_t byte = m_shift;
            m_bitIndex = 0;
            m_shift = 0;
            functionRx(byte);
        }
        break;
    case Phase::Idle:
    case Phase::Silent:
        break;
    }
}

void RomDevice::strongPullup(qint64 micros)
{
    if (m_phase == Phase::Function)
        functionStrongPullup(micros);
}

// A positive times counts damaged ROMs sent in full, while a negative one never runs out, because
// romSent() counts down only above zero. The damage shows from the next Read or Search ROM, where
// useWireRom() builds the ROM to send.
void RomDevice::damageRom(int byteIndex, uint8_t xorMask, int times)
{
    if (byteIndex < 0 || byteIndex > 7 || times == 0) {
        m_damageByte = -1;
        m_damageTimes = 0;
        return;
    }
    m_damageByte = byteIndex;
    m_damageMask = xorMask;
    m_damageTimes = times;
}

void RomDevice::stopAnswering()
{
    m_phase = Phase::Silent;
}

void RomDevice::romCommand(uint8_t command)
{
    m_bitIndex = 0;
    m_shift = 0;
    m_searchStep = 0;
    switch (command) {
    case 0x33:
        // Read ROM and Skip ROM clear the resume flag, as the ROM flowcharts of the family's
        // newer chips draw it; only a successful Match or Search sets it.
        m_resumeFlag = false;
        useWireRom();
        m_phase = Phase::ReadRom;
        break;
    case 0x55:
        m_resumeFlag = false;
        m_phase = Phase::MatchRom;
        break;
    case 0xCC:
        m_resumeFlag = false;
        enterFunction();
        break;
    case 0xF0:
        m_resumeFlag = false;
        useWireRom();
        m_phase = Phase::SearchRom;
        break;
    case 0xA5:
        // Resume leaves the flag set, so it works again after further resets until a Read, Match,
        // Skip or Search ROM clears it.
        if (supportsResume() && m_resumeFlag)
            enterFunction();
        else
            m_phase = Phase::Silent;
        break;
    default:
        // An unknown ROM command: the device reads 1s until the next reset.
        m_phase = Phase::Silent;
        break;
    }
}

void RomDevice::enterFunction()
{
    m_phase = Phase::Function;
    m_bitIndex = 0;
    m_shift = 0;
    m_txByte = 0xFF;
    functionBegin();
}

int RomDevice::wireRomBit(int index) const
{
    // Bits count from the lowest bit of byte 0: index 10 is bit 2 of byte 1.
    return (m_wireRom[static_cast<size_t>(index >> 3)] >> (index & 7)) & 1;
}

int RomDevice::trueRomBit(int index) const
{
    return (m_rom[static_cast<size_t>(index >> 3)] >> (index & 7)) & 1;
}

void RomDevice::useWireRom()
{
    m_wireRom = m_rom;
    if (m_damageByte < 0 || m_damageTimes == 0)
        return;
    m_wireRom[static_cast<size_t>(m_damageByte)] ^= m_damageMask;
}

void RomDevice::romSent()
{
    // A search that drops this device halfway does not get here and uses up none of the damage
    // count.
    if (m_wireRom == m_rom || m_damageTimes <= 0)
        return;
    if (--m_damageTimes == 0)
        m_damageByte = -1;
}

namespace {

// The caller owns the device returned. On failure the result is null, and the reason goes to error
// if that is given.
RomDevice *createRomOnly(const QJsonObject &description, QString *error, bool idChip)
{
    Rom rom{};
    if (!parseRom(description.value(QStringLiteral("rom")).toString(), &rom)) {
        if (error)
            *error = QStringLiteral("\"rom\" must hold 14 or 16 hexadecimal digits");
        return nullptr;
    }
    if (idChip && rom[0] != 0x81 && rom[0] != 0x01) {
        if (error)
            *error = QStringLiteral("an ID chip has family 81 or 01");
        return nullptr;
    }
    return new RomDevice(rom, idChip ? QStringLiteral("ID") : QStringLiteral("ROM"));
}

} // namespace

RomDevice *RomDevice::create(const QJsonObject &description, QString *error)
{
    return createRomOnly(description, error, false);
}

RomDevice *RomDevice::createIdChip(const QJsonObject &description, QString *error)
{
    return createRomOnly(description, error, true);
}

} // namespace emu
} // namespace onewire
