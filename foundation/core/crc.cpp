/*
 * Computes CRC-8 and CRC-16 one byte at a time through tables built at compile time; passing a
 * result back in as crc continues the sum over further data.
 */
#include "foundation/core/crc.h"

#include <array>

namespace crc {

namespace {

constexpr std::array<uint8_t, 256> makeCrc8Table()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        // Bits leave from the low end, as the reflected polynomial requires: 0x80 shifts down to 1
        // in seven steps, and the eighth gives 0x8C.
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? static_cast<uint8_t>((c >> 1) ^ 0x8C) : static_cast<uint8_t>(c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint16_t, 256> makeCrc16Table()
{
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr auto kCrc8 = makeCrc8Table();
constexpr auto kCrc16 = makeCrc16Table();

inline uint16_t step16(uint16_t crc, uint8_t byte)
{
    // The low byte of the sum, mixed with the data, selects the entry; the high byte moves down.
    return static_cast<uint16_t>((crc >> 8) ^ kCrc16[(crc ^ byte) & 0xFF]);
}

} // namespace

uint8_t crc8Maxim(const uint8_t *data, size_t size, uint8_t crc)
{
    for (size_t i = 0; i < size; ++i)
        crc = kCrc8[crc ^ data[i]];
    return crc;
}

uint16_t crc16ArcByte(uint16_t crc, uint8_t byte)
{
    return step16(crc, byte);
}

uint16_t crc16Arc(const uint8_t *data, size_t size, uint16_t crc)
{
    for (size_t i = 0; i < size; ++i)
        crc = step16(crc, data[i]);
    return crc;
}

// Takes the same steps as crc16Arc, so results differ only if the starting crc differs.
uint16_t crc16Modbus(const uint8_t *data, size_t size, uint16_t crc)
{
    for (size_t i = 0; i < size; ++i)
        crc = step16(crc, data[i]);
    return crc;
}

} // namespace crc
