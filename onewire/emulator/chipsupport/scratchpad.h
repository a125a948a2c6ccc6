#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <array>
#include <cstdint>

namespace onewire {
namespace emu {

// The 32-byte scratchpad of the emulated loggers with its target address and E/S register:
// Write Scratchpad (0F TA1 TA2 data, then the inverted CRC-16), Read Scratchpad (AA) and the
// authorization bytes a copy must repeat. The chips differ in what the copy does.
class Scratchpad
{
public:
    static constexpr uint8_t kAa = 0x80; // E/S: the last copy went through
    static constexpr uint8_t kPf = 0x20; // E/S: partial byte (no whole byte written yet)

    Scratchpad() { m_bytes.fill(0xFF); }

    // 0F received: AA cleared, the CRC starts with the command.
    void beginWrite();
    // The next byte after 0F (TA1, TA2, then data). True when the data reached the end of the
    // scratchpad: the master now reads the CRC.
    bool write(uint8_t line);
    bool writingData() const { return m_step >= 2; } // both address bytes received
    uint16_t writeCrc() const { return m_crc; }
    QString writeNote() const; // the trace line of a write

    // What AA sends: TA1 TA2 E/S, the bytes from the target offset, the inverted CRC-16.
    QByteArray readBack() const;
    QString readNote() const;

    // The three bytes a copy repeats match TA1 TA2 E/S, and no partial byte was written.
    bool authorizes(uint8_t ta1, uint8_t ta2, uint8_t es) const;
    void markCopied() { m_es |= kAa; }
    int base() const { return m_ta & 0xFFE0; }
    int first() const { return m_ta & 0x1F; }
    int last() const { return m_es & 0x1F; }

    uint8_t at(int offset) const { return m_bytes[static_cast<size_t>(offset & 0x1F)]; }
    QByteArray bytes() const;
    uint16_t targetAddress() const { return m_ta; }
    uint8_t endingOffsetStatus() const { return m_es; }

    // "scratchpad", "targetAddress", "endingOffset".
    void save(QJsonObject &state) const;
    bool load(const QJsonObject &state); // false: a scratchpad of the wrong length (ignored)

private:
    std::array<uint8_t, 32> m_bytes{};
    uint16_t m_ta = 0;
    uint8_t m_es = 0;
    int m_step = 0;
    int m_offset = 0;
    int m_written = 0;
    uint16_t m_crc = 0;
};

} // namespace emu
} // namespace onewire
