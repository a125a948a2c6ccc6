#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <cstdint>

namespace onewire {
namespace emu {

// Helpers the emulated loggers share for their saved state and their trace lines.
namespace chipstate {

// Loaded times stay this far inside the 64-bit range, so sums of them cannot overflow.
constexpr qint64 kJsonLimit = 4000000000000000LL;

// Upper-case hexadecimal, zero-padded to width digits.
QString hex(qint64 v, int width);
// The number at key clamped into lo..hi (NaN gives lo); fallback when it is missing or no number.
qint64 jsonInt(const QJsonObject &o, const char *key, qint64 fallback, qint64 lo, qint64 hi);
// Bytes as a lower-case hexadecimal string.
QString hexDump(const uint8_t *data, int size);
// The hexadecimal string at key into target if it holds exactly size bytes; a string of
// another length clears *ok and leaves target alone. Answers whether the key is present.
bool loadHex(const QJsonObject &o, const char *key, uint8_t *target, int size, bool *ok);

// Little-endian 24-bit counters of the register pages.
uint32_t readU24(const uint8_t *p);
void writeU24(uint8_t *p, uint32_t value);

} // namespace chipstate
} // namespace emu
} // namespace onewire
