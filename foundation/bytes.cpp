/*
 * Converts between raw logger bytes and program values: BCD, bits, little-endian fields, rounded
 * numbers and Windows-1251 text. The text functions share one codec, looked up on first use, and
 * fall back to Latin-1 if Qt does not have it.
 */
#include "foundation/bytes.h"

#include <QTextCodec>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

QTextCodec *cp1251()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

// The bounds are tested before the cast because converting NaN or an out-of-range double to int is
// undefined.
int clampToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace

int bcdToBin(unsigned char b)
{
    return (b & 0x0F) + (b >> 4) * 10;
}

// For example 45 gives 5 | 64 = 0x45, and 123 gives 0x23.
int binToBcd(int v)
{
    // Multiplying instead of shifting keeps negative inputs defined; the bit pattern is the same.
    return (v % 10) | (((v % 100) / 10) * 16);
}

bool testBit(unsigned char value, unsigned char bit)
{
    return bit < 8 && ((value >> bit) & 1u) != 0;
}

quint32 setBit(quint32 value, bool on, int bit)
{
    if (bit < 0 || bit > 31)
        return value;
    const quint32 mask = quint32(1) << bit;
    return on ? (value | mask) : (value & ~mask);
}

int byteOf(int value, unsigned char index)
{
    // Shifting an int by 32 or more is undefined, so the sign fill is returned directly.
    if (index > 3)
        return value < 0 ? -1 : 0;
    return value >> (8 * index);
}

int makeWord(unsigned char lo, unsigned char hi)
{
    return hi * 256 + lo;
}

int makeWord24(unsigned char b0, unsigned char b1, unsigned char b2)
{
    return b2 * 65536 + b1 * 256 + b0;
}

int roundToInt(double v)
{
    // The half is added away from zero and the cast then truncates: -2.5 becomes -3.0, then -3.
    return clampToInt(v > 0 ? v + 0.5 : v - 0.5);
}

bool isZero(double v)
{
    return v > -1e-8 && v < 1e-8;
}

double intToDouble(int v)
{
    return static_cast<double>(v);
}

int doubleToInt(double v)
{
    return clampToInt(v);
}

QString textFromDevice(const ByteVector &area)
{
    const int n = area.size();
    if (n == 0)
        return QString();
    if (area[0] != 0x00) {
        unsigned char all = 0xFF;
        for (int i = 0; i < n; ++i) {
            // A zero byte clears the mask, so 0xFF survives only if the whole area is 0xFF.
            all &= area[i];
            if (area[i] == 0x00)
                break;
        }
        if (all == 0xFF)
            return QString();
    }
    const QByteArray raw(reinterpret_cast<const char *>(area.constData()), n - 1);
    QString text = fromCp1251(raw);
    // Cuts off whatever follows the terminator: 41 42 00 FF FF gives "AB".
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

QByteArray toCp1251(const QString &text)
{
    if (text.isEmpty())
        return QByteArray();
    QTextCodec *codec = cp1251();
    return codec ? codec->fromUnicode(text) : text.toLatin1();
}

QString fromCp1251(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    QTextCodec *codec = cp1251();
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
}

ByteVector toCp1251Bytes(const QString &text)
{
    if (text.isEmpty())
        return ByteVector();
    const QByteArray encoded = toCp1251(text);
    // The extra zero-filled byte is the terminator; the copy below leaves it alone.
    ByteVector out(encoded.size() + 1, 0);
    std::memcpy(out.data(), encoded.constData(), size_t(encoded.size()));
    return out;
}

std::string toCp1251String(const QString &text)
{
    const QByteArray encoded = toCp1251(text);
    return std::string(encoded.constData(), size_t(encoded.size()));
}

void copyInto(ByteVector &destination, const ByteVector &source, int offset)
{
    // Worked in 64 bits so that negating INT_MIN cannot overflow. With 5 source bytes, 4
    // destination bytes and offset -2, skipped is 2 and count is min(5, 6) - 2 = 3: source bytes 2
    // to 4 land at 0 to 2.
    const qint64 skipped = offset < 0 ? -qint64(offset) : 0;
    const qint64 count = std::min<qint64>(source.size(), qint64(destination.size()) - offset) - skipped;
    if (count <= 0)
        return;
    const qint64 start = offset < 0 ? 0 : offset;
    std::memcpy(destination.data() + start, source.constData() + skipped, size_t(count));
}
