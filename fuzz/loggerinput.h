#pragma once

// The fuzzers' common reading of an input: its first byte is the family code (with a fixed
// serial and a correct CRC-8 it makes a valid ROM), the rest is the memory image, padded to
// the whole 16-byte blocks a data file holds, the only images the drivers see.

#include "documents/datafile.h"
#include "foundation/core/crc.h"

#include <QVector>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// False for an input that is empty or longer than the longest image.
inline bool loggerInput(const uint8_t *data, size_t size, QVector<short> &rom, QVector<uchar> &image)
{
    if (size < 1 || size > size_t(datafile::maxImageSize) + 1)
        return false;
    rom = {short(data[0]), 0x5A, 0x4C, 0x3E, 0x2D, 0x1C, 0x0B, 0};
    uint8_t romBytes[7];
    for (int i = 0; i < 7; ++i)
        romBytes[i] = uint8_t(rom.at(i));
    rom[7] = short(crc::crc8Maxim(romBytes, 7));

    image = QVector<uchar>(int(size - 1));
    std::copy(data + 1, data + size, image.begin());
    if (image.size() % 16 != 0)
        image.resize(image.size() + 16 - image.size() % 16);
    return true;
}
