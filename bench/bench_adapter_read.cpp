// A full read of a DS1921G (2048 samples) and of a DS1925L (a full 8-bit log) through each
// real adapter link against its emulated bridge: the time the bridge would take (USB
// transfers or serial bytes, the line time they do not cover, the host's waits) beside the
// emulated bus time of the same read. Each run prints one line
//   link NAME LOGGER link_ms=X bus_ms=Y ratio=R
// (NAME ds2490 or ds2480b). Goals: ratio <= 1.2 through the DS2490 and <= 1.3 through the
// DS2480B at 115,200 bit/s.
//
// Counters (per read): link_ms, bus_ms, ratio; DS2480B: bytes_to_bridge, bytes_from_bridge;
// DS2490: transfers.

#include "benchrig.h"
#include "bridgemeter.h"

#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1925/ds1925chip.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using onewire::emu::Ds1921Chip;
using onewire::emu::Ds1925Chip;
using testbridge::Bridge;

enum Logger { Ds1921, Ds1925 };

std::shared_ptr<onewire::emu::Device> fullLogger(Logger logger)
{
    if (logger == Ds1921) {
        auto chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(Ds1921Chip::Variant::G));
        chip->poke(0x20D, 1);
        chip->poke(0x21A, 2048 & 0xFF);
        chip->poke(0x21B, 2048 >> 8);
        for (int i = 0; i < 2048; ++i)
            chip->poke(0x1000 + i, static_cast<uint8_t>(i % 250));
        return chip;
    }
    constexpr int samples = 125440;
    auto chip = std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom());
    chip->poke(0x220, samples & 0xFF);
    chip->poke(0x221, (samples >> 8) & 0xFF);
    chip->poke(0x222, (samples >> 16) & 0xFF);
    chip->poke(0x213, 0xC1);
    for (int i = 0; i < samples; ++i)
        chip->poke(0x1000 + i, static_cast<uint8_t>(2 + i % 250));
    return chip;
}

void BM_FullReadThroughLink(benchmark::State &state)
{
    const auto bridge = static_cast<Bridge>(state.range(0));
    const auto logger = static_cast<Logger>(state.range(1));
    const char *loggerName = logger == Ds1921 ? "DS1921G" : "DS1925L";
    state.SetLabel(std::string(BridgeMeter::linkName(bridge)) + " " + loggerName);
    BenchRig rig;
    testbridge::BridgePort port(bridge, rig.bus);
    rig.attach(fullLogger(logger));
    if (!rig.device) {
        state.SkipWithError("no logger behind the link");
        return;
    }
    BridgeMeter meter(port, rig.bus);
    for (auto _ : state) {
        meter.start();
        if (!rig.read(5000)) {
            state.SkipWithError("read failed");
            return;
        }
        meter.stop();
    }
    meter.report(state);
    std::printf("link %s %s link_ms=%.1f bus_ms=%.1f ratio=%.3f\n", BridgeMeter::linkName(bridge), loggerName,
                meter.linkMs(), meter.busMs(), meter.ratio());
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_FullReadThroughLink)
    ->Args({static_cast<int>(Bridge::Ds2490), Ds1921})
    ->Args({static_cast<int>(Bridge::Ds2480b), Ds1921})
    ->Args({static_cast<int>(Bridge::Ds2490), Ds1925})
    ->Args({static_cast<int>(Bridge::Ds2480b), Ds1925})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
