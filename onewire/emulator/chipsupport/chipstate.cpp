/*
 * Converts between the emulated loggers' raw values and the text or JSON they are saved and traced
 * as, tolerating hand-edited input: numbers are clamped and byte strings of the wrong length are
 * refused whole.
 */
#include "onewire/emulator/chipsupport/chipstate.h"

#include <QByteArray>
#include <QJsonValue>
#include <algorithm>

namespace onewire {
namespace emu {
namespace chipstate {

QString hex(qint64 v, int width)
{
    return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0')).toUpper();
}

qint64 jsonInt(const QJsonObject &o, const char *key, qint64 fallback, qint64 lo, qint64 hi)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // Written negated so that NaN, which fails the comparison, ends here too and does not reach
    // the integer cast, where it would be undefined.
    if (!(d >= static_cast<double>(lo)))
        return lo;
    if (d > static_cast<double>(hi))
        return hi;
    return static_cast<qint64>(d);
}

QString hexDump(const uint8_t *data, int size)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(data), size).toHex());
}

bool loadHex(const QJsonObject &o, const char *key, uint8_t *target, int size, bool *ok)
{
    if (!o.contains(QLatin1String(key)))
        return false;
    // A value that is no string decodes to zero bytes, and fromHex skips characters that are not
    // hexadecimal digits, so the test below is on the decoded length.
    const QByteArray bytes = QByteArray::fromHex(o.value(QLatin1String(key)).toString().toLatin1());
    if (bytes.size() == size)
        std::copy(bytes.begin(), bytes.end(), target);
    else if (ok)
        *ok = false;
    return true;
}

uint32_t readU24(const uint8_t *p)
{
    return p[0] | (p[1] << 8) | (uint32_t(p[2]) << 16);
}

void writeU24(uint8_t *p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
}

} // namespace chipstate
} // namespace emu
} // namespace onewire
