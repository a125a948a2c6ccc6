#pragma once

// Helpers the emulated logger chip tests share: byte strings, the function layer driven
// without a bus, CRC and register reads.

#include "foundation/core/crc.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <initializer_list>

namespace chiptest {

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(static_cast<char>(b));
    return out;
}

inline QByteArray ones(int n)
{
    return QByteArray(n, '\xFF');
}

inline uint8_t at(const QByteArray &a, int i)
{
    return static_cast<uint8_t>(a.at(i));
}

// The complemented CRC-16 a page ends with, computed here over the bytes it covers.
inline QByteArray expectedCrc(const QByteArray &covered)
{
    const uint16_t c = crc::crc16Arc(reinterpret_cast<const uint8_t *>(covered.constData()),
                                     static_cast<size_t>(covered.size()));
    return bytes({~c & 0xFF, (~c >> 8) & 0xFF});
}

// One exchange with the function layer: the master's bytes (0xFF where it reads) in, the
// line's bytes out.
template <typename Chip>
QByteArray exchange(Chip &chip, const QByteArray &master)
{
    chip.functionBegin();
    QByteArray line;
    for (char c : master) {
        const uint8_t l = static_cast<uint8_t>(c) & chip.functionTx();
        chip.functionRx(l);
        line.append(static_cast<char>(l));
    }
    chip.functionReset();
    return line;
}

template <typename Chip>
uint32_t u24(Chip &chip, int address)
{
    return chip.peek(address) | (chip.peek(address + 1) << 8) | (uint32_t(chip.peek(address + 2)) << 16);
}

template <typename Chip>
bool traceHas(const Chip &chip, const QString &text)
{
    for (const QString &line : chip.trace())
        if (line.contains(text))
            return true;
    return false;
}

inline QDateTime wall(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace chiptest
