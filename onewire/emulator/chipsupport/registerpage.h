#pragma once

#include <cstdint>

namespace onewire {
namespace emu {

// The register page (0x200-0x23F) that the DS1922/DS1923 and the DS1925 share: where the
// registers sit and what their bits mean. The clock's and the stamp's forms differ per chip.
namespace registerpage {

constexpr int kRtc = 0x200;
constexpr int kRate = 0x206;
constexpr int kTempLow = 0x208;
constexpr int kTempHigh = 0x209;
constexpr int kHumLow = 0x20A;
constexpr int kHumHigh = 0x20B;
constexpr int kLatestT = 0x20C;
constexpr int kLatestH = 0x20E;
constexpr int kTempAlarmEnable = 0x210;
constexpr int kHumAlarmEnable = 0x211;
constexpr int kRtcControl = 0x212;
constexpr int kMissionControl = 0x213;
constexpr int kAlarmStatus = 0x214;
constexpr int kGeneralStatus = 0x215;
constexpr int kDelay = 0x216;
constexpr int kStamp = 0x219;
constexpr int kMissionCounter = 0x220;
constexpr int kDeviceCounter = 0x223;
constexpr int kConfig = 0x226;
constexpr int kPasswordControl = 0x227;
constexpr int kReadPassword = 0x228;
constexpr int kFullPassword = 0x230;
constexpr int kRegisterEnd = 0x240;

// 0x212: real-time clock control
constexpr uint8_t kEosc = 0x01;
constexpr uint8_t kEhss = 0x02;
// 0x213: mission control
constexpr uint8_t kEtl = 0x01;
constexpr uint8_t kEhl = 0x02;
constexpr uint8_t kTlfs = 0x04;
constexpr uint8_t kHlfs = 0x08;
constexpr uint8_t kRo = 0x10;
constexpr uint8_t kSuta = 0x20;
// 0x214: alarm status
constexpr uint8_t kTlf = 0x01;
constexpr uint8_t kThf = 0x02;
constexpr uint8_t kHlf = 0x04;
constexpr uint8_t kHhf = 0x08;
constexpr uint8_t kBor = 0x80;
// 0x215: general status
constexpr uint8_t kMip = 0x02;
constexpr uint8_t kMemclr = 0x08;
constexpr uint8_t kWfta = 0x10;

} // namespace registerpage
} // namespace emu
} // namespace onewire
