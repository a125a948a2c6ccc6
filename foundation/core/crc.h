#pragma once

#include <cstddef>
#include <cstdint>

// The checksums of the loggers, their bus and our files.
namespace crc {

// CRC-8/MAXIM (1-Wire ROM codes): x^8 + x^5 + x^4 + 1 reflected (0x8C), initial 0.
uint8_t crc8Maxim(const uint8_t *data, size_t size, uint8_t crc = 0);

// CRC-16/ARC, the 1-Wire CRC-16 of memory pages and command frames: x^16 + x^15 + x^2 + 1
// reflected (0xA001), initial 0. The loggers send its ones' complement, low byte first.
uint16_t crc16Arc(const uint8_t *data, size_t size, uint16_t crc = 0);
uint16_t crc16ArcByte(uint16_t crc, uint8_t byte);

// CRC-16/MODBUS (settings and data file trailers): reflected 0xA001, initial 0xFFFF.
uint16_t crc16Modbus(const uint8_t *data, size_t size, uint16_t crc = 0xFFFF);

} // namespace crc
