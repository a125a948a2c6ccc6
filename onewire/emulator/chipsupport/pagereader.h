#pragma once

#include <QtGlobal>
#include <cstdint>

namespace onewire {
namespace emu {

// Read memory with CRC as the thermochrons stream it: the command, the two address bytes,
// then the bytes to each 32-byte page end followed by the inverted CRC-16, page after page.
// The first page's CRC covers the command and the address; later pages' only their data.
class PageReader
{
public:
    // The command byte arrived.
    void begin(uint8_t command);
    // TA1, then TA2; true once both are in.
    bool takeAddress(uint8_t line);
    qint64 address() const { return m_address; }
    // The data stream starts (after the address, or after what the chip takes in between).
    void startData() { m_part = Part::Data; }
    bool streaming() const { return m_part != Part::Address; }
    bool sendingData() const { return m_part == Part::Data; }
    // The CRC byte of this slot when no data byte is due.
    uint8_t crcByte() const;
    // The slot is over; sent: the byte the chip meant to send. True when it closed a page.
    bool slotDone(uint8_t sent);

private:
    enum class Part { Address, Data, CrcLow, CrcHigh };
    Part m_part = Part::Address;
    int m_addressBytes = 0;
    qint64 m_address = 0;
    uint16_t m_crc = 0;
};

} // namespace emu
} // namespace onewire
