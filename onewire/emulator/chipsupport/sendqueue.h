#pragma once

#include <QByteArray>
#include <cstdint>

namespace onewire {
namespace emu {

// Bytes a chip sends one a slot (a read-back, a CRC, a page), then 0xFF.
class SendQueue
{
public:
    void set(const QByteArray &bytes)
    {
        m_bytes = bytes;
        m_pos = 0;
    }
    uint8_t next() const { return m_pos < m_bytes.size() ? static_cast<uint8_t>(m_bytes.at(m_pos)) : 0xFF; }
    // The slot is over; true once every byte went out.
    bool sent() { return ++m_pos >= m_bytes.size(); }

private:
    QByteArray m_bytes;
    int m_pos = 0;
};

} // namespace emu
} // namespace onewire
