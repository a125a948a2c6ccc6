/*
 * Takes a scratchpad write byte by byte, plays it back with its checksum, and checks the three
 * bytes that authorize a copy. beginWrite() must come before write(), which takes two address
 * bytes and then data. The address and E/S values left by the write are what readBack() sends and
 * authorizes() compares.
 */
#include "onewire/emulator/chipsupport/scratchpad.h"

#include "foundation/core/crc.h"
#include "onewire/emulator/chipsupport/chipstate.h"

namespace onewire {
namespace emu {

void Scratchpad::beginWrite()
{
    m_es &= static_cast<uint8_t>(~kAa);
    m_crc = crc::crc16ArcByte(0, 0x0F);
    m_written = 0;
    m_step = 0;
}

bool Scratchpad::write(uint8_t line)
{
    m_crc = crc::crc16ArcByte(m_crc, line);
    if (m_step == 0) {
        // The high byte stays that of the previous target until the second address byte arrives.
        m_ta = static_cast<uint16_t>((m_ta & 0xFF00) | line);
        m_step = 1;
        return false;
    }
    if (m_step == 1) {
        m_ta = static_cast<uint16_t>((line << 8) | (m_ta & 0xFF));
        m_step = 2;
        m_offset = m_ta & 0x1F;
        m_written = 0;
        // Nothing whole written yet; each full byte moves the ending offset and clears PF.
        m_es = static_cast<uint8_t>(m_offset | kPf);
        return false;
    }
    m_bytes[static_cast<size_t>(m_offset)] = line;
    // The offset of the last whole byte, with PF gone: target 0x0205 and three data bytes end with
    // E/S 0x07.
    m_es = static_cast<uint8_t>(m_offset);
    ++m_written;
    return ++m_offset == 32;
}

QString Scratchpad::writeNote() const
{
    return QStringLiteral("0F write scratchpad %1: %2 bytes").arg(chipstate::hex(m_ta, 4)).arg(m_written);
}

QByteArray Scratchpad::readBack() const
{
    QByteArray out;
    out.append(static_cast<char>(m_ta & 0xFF));
    out.append(static_cast<char>(m_ta >> 8));
    out.append(static_cast<char>(m_es));
    // Runs to the end of the scratchpad whatever the ending offset, so target 0x0205 sends 27 data
    // bytes.
    for (int i = m_ta & 0x1F; i < 32; ++i)
        out.append(static_cast<char>(m_bytes[static_cast<size_t>(i)]));
    uint16_t crc = crc::crc16ArcByte(0, 0xAA);
    // The CRC covers the command and everything gathered so far, so it must be taken before its
    // own bytes are appended.
    crc = crc::crc16Arc(reinterpret_cast<const uint8_t *>(out.constData()), static_cast<size_t>(out.size()), crc);
    out.append(static_cast<char>(~crc & 0xFF));
    out.append(static_cast<char>((~crc >> 8) & 0xFF));
    return out;
}

QString Scratchpad::readNote() const
{
    return QStringLiteral("AA read scratchpad %1 E/S %2").arg(chipstate::hex(m_ta, 4), chipstate::hex(m_es, 2));
}

bool Scratchpad::authorizes(uint8_t ta1, uint8_t ta2, uint8_t es) const
{
    return ta1 == (m_ta & 0xFF) && ta2 == (m_ta >> 8) && es == m_es && !(m_es & kPf);
}

QByteArray Scratchpad::bytes() const
{
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), int(m_bytes.size()));
}

void Scratchpad::save(QJsonObject &state) const
{
    state[QStringLiteral("scratchpad")] = QString::fromLatin1(bytes().toHex());
    state[QStringLiteral("targetAddress")] = m_ta;
    state[QStringLiteral("endingOffset")] = m_es;
}

bool Scratchpad::load(const QJsonObject &state)
{
    bool ok = true;
    chipstate::loadHex(state, "scratchpad", m_bytes.data(), int(m_bytes.size()), &ok);
    m_ta = static_cast<uint16_t>(chipstate::jsonInt(state, "targetAddress", m_ta, 0, 0xFFFF));
    m_es = static_cast<uint8_t>(chipstate::jsonInt(state, "endingOffset", m_es, 0, 0xFF));
    return ok;
}

} // namespace emu
} // namespace onewire
