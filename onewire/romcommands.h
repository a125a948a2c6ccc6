#pragma once

// The ROM commands that open an exchange on the line after a reset, the same for every
// 1-Wire device.

#include <cstdint>

namespace onewire {

constexpr uint8_t kSearchRom = 0xF0;
constexpr uint8_t kAlarmSearch = 0xEC;
constexpr uint8_t kReadRom = 0x33;
constexpr uint8_t kMatchRom = 0x55;
constexpr uint8_t kOverdriveMatchRom = 0x69;
constexpr uint8_t kSkipRom = 0xCC;
constexpr uint8_t kOverdriveSkipRom = 0x3C;
constexpr uint8_t kResume = 0xA5;

} // namespace onewire
