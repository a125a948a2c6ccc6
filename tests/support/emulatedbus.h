#pragma once

#include "foundation/core/crc.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/emulatorport.h"
#include "onewire/port.h"

#include <QVector>

#include <algorithm>
#include <memory>

// ROM codes and an emulated bus installed as the adapter port for the scope of a test.
namespace testbus {

using onewire::emu::Rom;

inline Rom makeRom(uint8_t family, quint64 serial)
{
    Rom rom{};
    rom[0] = family;
    for (int i = 1; i <= 6; ++i)
        rom[static_cast<size_t>(i)] = static_cast<uint8_t>(serial >> (8 * (i - 1)));
    rom[7] = crc::crc8Maxim(rom.data(), 7);
    return rom;
}

inline QVector<short> toEntries(const Rom &rom)
{
    QVector<short> entries;
    for (uint8_t b : rom)
        entries.append(static_cast<short>(b));
    return entries;
}

// Order of the standard ROM search: at the first bit (least significant bit of the family
// code first) where two codes differ, the one with the 0 comes first.
inline bool searchesBefore(const Rom &a, const Rom &b)
{
    for (int bit = 0; bit < 64; ++bit) {
        const int x = (a[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1;
        const int y = (b[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1;
        if (x != y)
            return x < y;
    }
    return false;
}

// The first ROM bit in which two ROMs differ: where the search branches between them, the
// last discrepancy of the pass that finds the first of them when the second comes right after
// it in the search order.
inline int branchBit(const Rom &a, const Rom &b)
{
    int bit = 0;
    while (bit < 63 && ((a[size_t(bit / 8)] ^ b[size_t(bit / 8)]) >> (bit % 8) & 1) == 0)
        ++bit;
    return bit;
}

// An adapter's ID chip (family 0x81) with serial `idSerial` and `loggers` DS1921 loggers
// (family 0x21), their serials spread over every byte.
inline QVector<Rom> idChipAndLoggers(quint64 idSerial, int loggers)
{
    QVector<Rom> roms{makeRom(0x81, idSerial)};
    for (int serial = 1; serial <= loggers; ++serial)
        roms << makeRom(0x21, quint64(serial) * 0x010203);
    return roms;
}

class BusScope
{
public:
    BusScope()
        : bus(std::make_shared<onewire::emu::Bus>())
    {
        onewire::installBus(bus);
    }
    ~BusScope() { onewire::resetPort(); }
    BusScope(const BusScope &) = delete;
    BusScope &operator=(const BusScope &) = delete;

    std::shared_ptr<onewire::emu::Bus> bus;
};

} // namespace testbus
