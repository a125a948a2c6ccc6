// Emulated bus time of a full read of a DS1925L whose log is full (125440 8-bit or 62720
// 16-bit samples), against the least time its pages need at standard speed.
//
// Every page the reader brings in needs the logger powered for 5 ms through the strong
// pull-up and 36 byte slots (the pull-up slot, the dummy slot, 32 data bytes, 2 CRC bytes)
// of 8 bit slots of 65 us each. Counters (per read): bus_ms is the bus time of the traffic
// (resets and bit slots) plus strong pull-up holds and waits; least_ms the pages' least
// time; ratio = bus_ms / least_ms (goal: within 1.05); pages, resets and bytes count the
// traffic.

#include "benchrig.h"

#include "onewire/emulator/ds1925/ds1925chip.h"

#include <benchmark/benchmark.h>

namespace {

using onewire::emu::BusTime;
using onewire::emu::Ds1925Chip;

constexpr qint64 kPageHoldMicros = 5000;
constexpr qint64 kSlotsPerPage = 36;

// A logger whose counter and log say a full mission at the resolution asked for.
std::shared_ptr<Ds1925Chip> fullChip(int samples, bool sixteenBit)
{
    auto chip = std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom());
    chip->poke(0x220, static_cast<uint8_t>(samples & 0xFF));
    chip->poke(0x221, static_cast<uint8_t>((samples >> 8) & 0xFF));
    chip->poke(0x222, static_cast<uint8_t>((samples >> 16) & 0xFF));
    chip->poke(0x213, sixteenBit ? 0xC5 : 0xC1);
    for (int i = 0; i < 125440; ++i)
        chip->poke(0x1000 + i, static_cast<uint8_t>(2 + i % 250));
    return chip;
}

void BM_Ds1925FullRead(benchmark::State &state)
{
    const bool sixteenBit = state.range(0) != 0;
    const int samples = sixteenBit ? 62720 : 125440;
    BenchRig rig;
    rig.attach(fullChip(samples, sixteenBit));
    BusTime last;
    if (!rig.measure(state, 5000, &last))
        return;

    // The 21 pages from address 0 and the log pages up to the last sample.
    const qint64 logBytes = qint64(samples) * (sixteenBit ? 2 : 1);
    const qint64 pages = 21 + (logBytes + 31) / 32;
    const qint64 leastMicros = pages * (kPageHoldMicros + kSlotsPerPage * 8 * BusTime::kSlotMicros);
    BenchRig::report(state, last, pages, leastMicros, "least_ms");
    state.counters["hold_ms"] = double(last.strongPullupMicros) / 1000.0;
}

} // namespace

BENCHMARK(BM_Ds1925FullRead)->ArgName("sixteenBit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
