/*
 * Streams memory pages with their checksums: begin() seeds the CRC, takeAddress() feeds both
 * address bytes into it, and slotDone() then steps from page data through the two CRC bytes and
 * back as each slot ends.
 */
#include "onewire/emulator/chipsupport/pagereader.h"

#include "foundation/core/crc.h"

namespace onewire {
namespace emu {

void PageReader::begin(uint8_t command)
{
    m_crc = crc::crc16ArcByte(0, command);
    m_part = Part::Address;
    m_addressBytes = 0;
    m_address = 0;
}

bool PageReader::takeAddress(uint8_t line)
{
    m_crc = crc::crc16ArcByte(m_crc, line);
    m_address |= qint64(line) << (8 * m_addressBytes);
    return ++m_addressBytes == 2;
}

uint8_t PageReader::crcByte() const
{
    if (m_part == Part::CrcLow)
        return static_cast<uint8_t>(~m_crc & 0xFF);
    if (m_part == Part::CrcHigh)
        return static_cast<uint8_t>((~m_crc >> 8) & 0xFF);
    return 0xFF;
}

bool PageReader::slotDone(uint8_t sent)
{
    switch (m_part) {
    case Part::Data:
        m_crc = crc::crc16ArcByte(m_crc, sent);
        // The address moves on before the test, so a read from 0x1F closes its page after one byte
        // (0x20 % 32 is 0).
        if (++m_address % 32 == 0)
            m_part = Part::CrcLow;
        return false;
    case Part::CrcLow:
        m_part = Part::CrcHigh;
        return false;
    case Part::CrcHigh:
        m_crc = 0;
        m_part = Part::Data;
        return true;
    case Part::Address:
        break;
    }
    return false;
}

} // namespace emu
} // namespace onewire
