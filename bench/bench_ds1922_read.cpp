// Emulated bus time of a full read of a DS1923 whose log is full, for every channel and
// resolution layout, against the least time the pages it brings in need at standard speed.
//
// The least time is every page the read must bring in (the 19 pages of general memory and
// registers, the pages that hold samples) with its two CRC bytes, at 8 slots of 65 us a
// byte. Counters (per read): bus_ms is the bus time of the traffic (resets and bit slots)
// plus waits; least_ms the pages' least time; ratio = bus_ms / least_ms (goal: within
// 1.05); pages, resets and bytes count the traffic.

#include "benchrig.h"

#include "devices/ds1922/tabletdevice_ds1922.h"
#include "onewire/emulator/ds1922/ds1922chip.h"

#include <benchmark/benchmark.h>

namespace {

using onewire::emu::BusTime;
using onewire::emu::Ds1922Chip;

constexpr qint64 kBytesPerPage = 34;

// The layout as mission control bits: temperature 0x01, humidity 0x02, 16-bit temperature
// 0x04, 16-bit humidity 0x08.
void BM_Ds1922FullRead(benchmark::State &state)
{
    const int control = static_cast<int>(state.range(0));
    const bool t = control & 0x01;
    const bool h = control & 0x02;
    const bool t16 = control & 0x04;
    const bool h16 = control & 0x08;
    const int capacity = TabletDevice_DS1922::capacity(t && h ? 0 : (t ? 1 : 2), t16, h16);

    auto chip = std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(), Ds1922Chip::Model::DS1923);
    chip->poke(0x206, 1);
    chip->poke(0x213, static_cast<uint8_t>(0xC0 | control));
    chip->poke(0x215, 0x00);
    chip->poke(0x220, static_cast<uint8_t>(capacity & 0xFF));
    chip->poke(0x221, static_cast<uint8_t>((capacity >> 8) & 0xFF));
    for (int i = 0x1000; i < 0x3000; ++i)
        chip->poke(i, static_cast<uint8_t>(i % 251));
    BenchRig rig;
    rig.attach(chip);
    BusTime last;
    if (!rig.measure(state, 500, &last))
        return;

    qint64 pages = 19;
    if (t)
        pages += (qint64(capacity) * (t16 ? 2 : 1) + 31) / 32;
    if (h)
        pages += (qint64(capacity) * (h16 ? 2 : 1) + 31) / 32;
    const qint64 leastMicros = pages * kBytesPerPage * 8 * BusTime::kSlotMicros;
    BenchRig::report(state, last, pages, leastMicros, "least_ms");
    state.counters["samples"] = double(capacity);
}

} // namespace

// T8, T16, H8, H16, T8 H8, T8 H16, T16 H8, T16 H16.
BENCHMARK(BM_Ds1922FullRead)
    ->ArgName("layout")
    ->Arg(0x01)->Arg(0x05)->Arg(0x02)->Arg(0x0A)->Arg(0x03)->Arg(0x0B)->Arg(0x07)->Arg(0x0F)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
