// Emulated bus time of a full read of a DS1921 whose log is full (2048 samples kept),
// against the least time the bytes it delivers need at standard speed.
//
// Counters (per read): bus_ms is the bus time of the traffic (resets and bit slots) plus
// waits; payload_ms is the memory bytes the read brings in, at 8 slots of 65 us each;
// ratio = bus_ms / payload_ms; pages, resets and bytes count the traffic.

#include "benchrig.h"

#include "onewire/emulator/ds1921/ds1921chip.h"

#include <benchmark/benchmark.h>

namespace {

using onewire::emu::BusTime;
using onewire::emu::Ds1921Chip;

std::shared_ptr<Ds1921Chip> fullChip(Ds1921Chip::Variant variant, int samples)
{
    auto chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(variant));
    chip->poke(0x20D, 1);
    chip->poke(0x21A, static_cast<uint8_t>(samples & 0xFF));
    chip->poke(0x21B, static_cast<uint8_t>((samples >> 8) & 0xFF));
    chip->poke(0x21C, static_cast<uint8_t>((samples >> 16) & 0xFF));
    for (int i = 0; i < 2048; ++i)
        chip->poke(0x1000 + i, static_cast<uint8_t>(i % 250));
    return chip;
}

void BM_Ds1921FullRead(benchmark::State &state)
{
    BenchRig rig;
    rig.attach(fullChip(Ds1921Chip::Variant::G, static_cast<int>(state.range(0))));
    BusTime last;
    if (!rig.measure(state, 200, &last))
        return;

    // The pages the reader brings in: the front pages (general memory to the alarm logs),
    // the histogram and the log pages that hold samples.
    const qint64 n = qMin<qint64>(state.range(0), 2048);
    const qint64 logPages = qMax<qint64>(1, (n + 31) / 32);
    const qint64 pages = 20 + 4 + logPages;
    const qint64 payloadMicros = pages * 32 * 8 * BusTime::kSlotMicros;
    BenchRig::report(state, last, pages, payloadMicros, "payload_ms");
}

} // namespace

BENCHMARK(BM_Ds1921FullRead)->Arg(2048)->Arg(5000)->Arg(33)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
