#pragma once

#include "foundation/bytes.h"

#include <QVector>

#include <initializer_list>

// Fields written into a logger's memory image as its chip holds them.

// Numbers as BCD, one byte each, from `address` on: the clock and the mission stamp.
inline void putBcd(QVector<uchar> &image, int address, std::initializer_list<int> values)
{
    for (const int v : values)
        image[address++] = static_cast<uchar>(binToBcd(v));
}

// A counter of three bytes, least significant first.
inline void putU24(QVector<uchar> &image, int address, int value)
{
    image[address] = static_cast<uchar>(value & 0xFF);
    image[address + 1] = static_cast<uchar>((value >> 8) & 0xFF);
    image[address + 2] = static_cast<uchar>((value >> 16) & 0xFF);
}
