#pragma once

// The DS2490 USB 1-Wire bridge's vendor requests, commands, flags and status packet.

#include <cstdint>

namespace onewire {
namespace ds2490 {

constexpr uint8_t kRequestOut = 0x40; // vendor request, host to device, no data stage
constexpr uint8_t kRequestIn = 0xC0;  // vendor request with a data stage (GET_COMM_CMDS)

// bRequest
constexpr uint8_t kControlCmd = 0;
constexpr uint8_t kCommCmd = 1;
constexpr uint8_t kModeCmd = 2;

// CONTROL_CMD wValue
constexpr uint16_t kResetDevice = 0x0000;
constexpr uint16_t kStartExe = 0x0001;
constexpr uint16_t kResumeExe = 0x0002;
constexpr uint16_t kHaltExeIdle = 0x0003;
constexpr uint16_t kHaltExeDone = 0x0004;
constexpr uint16_t kFlushCommCmds = 0x0007;
constexpr uint16_t kFlushRcvBuffer = 0x0008;
constexpr uint16_t kFlushXmtBuffer = 0x0009;
constexpr uint16_t kGetCommCmds = 0x000A;

// MODE_CMD wValue (the mode register), wIndex its value
constexpr uint16_t kModePulseEnable = 0;
constexpr uint16_t kModeSpeedChangeEnable = 1;
constexpr uint16_t kModeSpeed = 2;
constexpr uint16_t kModeStrongPullupDuration = 3;
constexpr uint16_t kModePulldownSlewRate = 4;
constexpr uint16_t kModeProgPulseDuration = 5;
constexpr uint16_t kModeWrite1LowTime = 6;
constexpr uint16_t kModeSampleOffset = 7;

constexpr uint16_t kPulseStrongPullup = 0x02; // PULSE_EN: 5 V strong pull-up allowed
constexpr uint16_t kSpeedRegular = 0;
constexpr uint16_t kSpeedFlexible = 1;
constexpr uint16_t kSpeedOverdrive = 2;

// COMM_CMD wValue: a command with its flags
constexpr uint16_t kCommandMask = 0x00F6; // without IM and the bit-3 flag
constexpr uint16_t kCmdReset = 0x0042;
constexpr uint16_t kCmdBitIo = 0x0020;
constexpr uint16_t kCmdByteIo = 0x0052;
constexpr uint16_t kCmdBlockIo = 0x0074;
constexpr uint16_t kCmdSetDuration = 0x0012;
constexpr uint16_t kCmdPulse = 0x0030;
constexpr uint16_t kCmdSearchAccess = 0x00F4;

constexpr uint16_t kFlagIm = 0x0001;  // execute now
constexpr uint16_t kFlagBit3 = 0x0008; // SE (reset), D (bit I/O), TYPE (durations, pulse)
constexpr uint16_t kFlagIcp = 0x0200; // no result, no read-back
constexpr uint16_t kFlagNtf = 0x0400; // always report a result
constexpr uint16_t kFlagF = 0x0800;   // flush buffers an earlier error left
constexpr uint16_t kFlagSpu = 0x1000; // strong pull-up after the slot / the 8th bit
constexpr uint16_t kFlagBit14 = 0x4000;
constexpr uint16_t kFlagRst = 0x0100;     // SEARCH ACCESS: a 1-Wire reset first
constexpr uint16_t kFlagSm = kFlagBit3;   // SEARCH ACCESS: search only, hand the ROMs back
constexpr uint16_t kFlagRts = kFlagBit14; // SEARCH ACCESS: the discrepancies back too

// Status packet (interrupt endpoint): 16 bytes, then 0..16 result codes.
constexpr int kStatusSize = 16;
constexpr int kStatusMaxSize = 32;
constexpr int kStatusEnableFlags = 0;
constexpr int kStatusSpeed = 1;
constexpr int kStatusPullupDuration = 2;
constexpr int kStatusSlewRate = 4;
constexpr int kStatusWrite1Low = 5;
constexpr int kStatusSampleOffset = 6;
constexpr int kStatusFlags = 8;
constexpr int kStatusCommandLow = 9;
constexpr int kStatusCommandHigh = 10;
constexpr int kStatusCommandFifo = 11;
constexpr int kStatusOutFifo = 12;
constexpr int kStatusInFifo = 13;

constexpr uint8_t kStatusSpua = 0x01; // strong pull-up active
constexpr uint8_t kStatusPrga = 0x02;
constexpr uint8_t kStatus12Vp = 0x04;
constexpr uint8_t kStatusPmod = 0x08;
constexpr uint8_t kStatusHalt = 0x10;
constexpr uint8_t kStatusIdle = 0x20;
constexpr uint8_t kStatusEp0f = 0x80; // control endpoint FIFO overflowed: needs RESET_DEVICE

// Result codes
constexpr uint8_t kResultDeviceDetected = 0xA5; // a device appeared on the line: no error
constexpr uint8_t kResultNrs = 0x01;            // no presence pulse
constexpr uint8_t kResultSh = 0x02;             // short
constexpr uint8_t kResultApp = 0x04;            // alarming presence pulse
constexpr uint8_t kResultVpp = 0x08;
constexpr uint8_t kResultCmp = 0x10;
constexpr uint8_t kResultCrc = 0x20;
constexpr uint8_t kResultRdp = 0x40;
constexpr uint8_t kResultEos = 0x80;

constexpr int kFifoSize = 128;
// The most ROMs one SEARCH ACCESS may bring, so that they and the discrepancies after them
// fit the in FIFO (8 bytes each).
constexpr int kRomsPerSearchAccess = kFifoSize / 8 - 1;

// The line settings our link uses (flexible speed): pull-down slew rate 1.1 V/us,
// write-1 low time 12 us, data sample offset 7 us (each the code 4 of its table).
constexpr uint16_t kSlewRateCode = 4;
constexpr uint16_t kWrite1LowCode = 4;
constexpr uint16_t kSampleOffsetCode = 4;

} // namespace ds2490
} // namespace onewire
