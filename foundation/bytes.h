#pragma once

#include <QString>
#include <QVector>

#include <string>

// Bytes as the loggers hold them: a memory image and the pieces cut from it.
using ByteVector = QVector<unsigned char>;

// Packed BCD of the loggers' real-time clocks. The digits are not checked.
int bcdToBin(unsigned char b);
// Meant for 0..99; the hundreds of a larger value are dropped.
int binToBcd(int v);

// Bit `bit` (0 = least significant) of value; bit numbers above 7 give false.
bool testBit(unsigned char value, unsigned char bit);
// value with bit `bit` (0..31) set or cleared; other bit numbers leave value unchanged.
quint32 setBit(quint32 value, bool on, int bit);
// value shifted right, sign-extending, by 8 * index; the caller keeps the low 8 bits.
int byteOf(int value, unsigned char index);
// Little-endian 16- and 24-bit fields.
int makeWord(unsigned char lo, unsigned char hi);
int makeWord24(unsigned char b0, unsigned char b1, unsigned char b2);

// Halves round away from zero; NaN gives 0, values beyond the int range are clamped.
int roundToInt(double v);
bool isZero(double v);
double intToDouble(int v);
// Truncates toward zero; NaN gives 0, values beyond the int range are clamped.
int doubleToInt(double v);

// Text area of logger memory (text, 0x00, erased 0xFF bytes) to a string. An area of only
// 0xFF bytes is blank; the last byte of the area is never part of the text.
QString textFromDevice(const ByteVector &area);
// Windows-1251 encoding plus one 0x00; an empty text gives an empty vector.
ByteVector toCp1251Bytes(const QString &text);
// Windows-1251 encoding without a terminator.
std::string toCp1251String(const QString &text);
// Windows-1251 encoding without a terminator, as a byte array.
QByteArray toCp1251(const QString &text);
// Windows-1251 bytes to text.
QString fromCp1251(const QByteArray &bytes);
// Lays source over destination from `offset` on (negative: the first -offset source bytes are
// skipped); never writes at or past the destination's size and never grows it.
void copyInto(ByteVector &destination, const ByteVector &source, int offset);
