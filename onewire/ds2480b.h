#pragma once

// The DS2480B serial 1-Wire bridge's command bytes.

#include <cstdint>

namespace onewire {
namespace ds2480b {

constexpr int kBitsPerSecond = 9600;       // after power-on and after every break
constexpr int kFastBitsPerSecond = 115200; // the rate the link raises the line to

constexpr uint8_t kDataMode = 0xE1;    // to data mode (no answer)
constexpr uint8_t kCommandMode = 0xE3; // to command mode (no answer); twice in data mode = data 0xE3
constexpr uint8_t kPulseStop = 0xF1;   // ends a pulse, which then answers
constexpr uint8_t kCalibration = 0xC1; // first byte after a break: times the line, does nothing

// Command byte 1 FF V SS P 1: function, value, speed (00 regular, 01 flexible, 10 overdrive)
// and the strong pull-up flag.
constexpr uint8_t kSpeedFlexible = 0x04;
constexpr uint8_t kFunctionMask = 0xE1;
constexpr uint8_t kFunctionBit = 0x81;     // single bit
constexpr uint8_t kFunctionSearch = 0xA1;  // search accelerator on/off
constexpr uint8_t kFunctionReset = 0xC1;
constexpr uint8_t kFunctionPulse = 0xE1;   // with SS 11: a pulse; SS 00: the mode bytes
constexpr uint8_t kValueBit = 0x10;
constexpr uint8_t kPullupFlag = 0x02;
constexpr uint8_t kResetFlexible = kFunctionReset | kSpeedFlexible;          // 0xC5
constexpr uint8_t kBitFlexible = kFunctionBit | kSpeedFlexible;              // 0x85, 0x95 writes 1
constexpr uint8_t kSearchOnFlexible = kFunctionSearch | kValueBit | kSpeedFlexible; // 0xB5
constexpr uint8_t kSearchOffFlexible = kFunctionSearch | kSpeedFlexible;            // 0xA5
constexpr uint8_t kPulseStrongPullup = 0xED;                                // 5 V now
constexpr uint8_t kPulseArm = 0xEF;
constexpr uint8_t kPulseProgram = 0xFD;

// Reset answer 11 x VVV RR
constexpr uint8_t kResetAnswerMask = 0xC0;
constexpr uint8_t kResetShort = 0x00;
constexpr uint8_t kResetPresence = 0x01;
constexpr uint8_t kResetAlarmingPresence = 0x02;
constexpr uint8_t kResetNoPresence = 0x03;

// Configuration 0 PPP VVV 1 writes a parameter (answer: the same with bit 0 clear);
// 0 000 PPP 1 reads one (answer: its value in bits 3-1).
constexpr uint8_t kParamPulldownSlewRate = 1;
constexpr uint8_t kParamProgPulseDuration = 2;
constexpr uint8_t kParamStrongPullupDuration = 3;
constexpr uint8_t kParamWrite1Low = 4;
constexpr uint8_t kParamSampleOffset = 5;
constexpr uint8_t kParamLoad = 6;
constexpr uint8_t kParamBaudRate = 7;

constexpr uint8_t writeParameter(uint8_t parameter, uint8_t value)
{
    return static_cast<uint8_t>((parameter << 4) | (value << 1) | 1);
}
constexpr uint8_t readParameter(uint8_t parameter)
{
    return static_cast<uint8_t>((parameter << 1) | 1);
}

// Our line settings (flexible speed): slew rate 1.37 V/us, write-1 low time 10 us, data
// sample offset and write-0 recovery 8 us; the strong pull-up lasts until we end it.
constexpr uint8_t kSlewRateCode = 3;
constexpr uint8_t kWrite1LowCode = 2;
constexpr uint8_t kSampleOffsetCode = 5;
constexpr uint8_t kPullupInfinite = 7;
constexpr uint8_t kBaud9600 = 0;
constexpr uint8_t kBaud19200 = 1;
constexpr uint8_t kBaud57600 = 2;
constexpr uint8_t kBaud115200 = 3;

// The bridge's own settling times, whose end nothing on the line shows, counted from when
// the bytes before have left: after a break (its master reset), after the calibration byte,
// and after the rate byte, whose answer comes at the new rate and must have passed before
// the line changes to it.
constexpr int kBreakSettleMs = 2;
constexpr int kCalibrationSettleMs = 4;
constexpr int kRateSettleMs = 5;

// The bridge takes one byte into its receive buffer while it works on the one before:
// never more than these wire bytes on their way ahead of the answers that came back.
constexpr int kBytesAhead = 2;

} // namespace ds2480b
} // namespace onewire
