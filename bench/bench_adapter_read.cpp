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

#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1925/ds1925chip.h"
#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using onewire::emu::BusTime;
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

const char *linkName(Bridge bridge)
{
    return bridge == Bridge::Ds2490 ? "ds2490" : "ds2480b";
}

void BM_FullReadThroughLink(benchmark::State &state)
{
    const auto bridge = static_cast<Bridge>(state.range(0));
    const auto logger = static_cast<Logger>(state.range(1));
    const char *loggerName = logger == Ds1921 ? "DS1921G" : "DS1925L";
    state.SetLabel(std::string(linkName(bridge)) + " " + loggerName);
    BenchRig rig;
    testbridge::BridgePort port(bridge, rig.bus);
    rig.attach(fullLogger(logger));
    if (!rig.device) {
        state.SkipWithError("no logger behind the link");
        return;
    }
    testbridge::Ds2480bEmulator *serial = port.ds2480b();
    testbridge::Ds2490Emulator *usb = port.ds2490();

    BusTime bus;
    qint64 linkMicros = 0;
    for (auto _ : state) {
        rig.bus->resetTime();
        if (serial)
            serial->clearCounts();
        if (usb)
            usb->clearTransfers();
        if (!rig.read(5000)) {
            state.SkipWithError("read failed");
            return;
        }
        bus = rig.bus->time();
        linkMicros = serial ? serial->elapsedMicros() : usb->elapsedMicros();
    }
    const double busMs = double(bus.totalMicros()) / 1000.0;
    const double linkMs = double(linkMicros) / 1000.0;
    const double ratio = busMs > 0 ? linkMs / busMs : 0.0;
    state.counters["link_ms"] = linkMs;
    state.counters["bus_ms"] = busMs;
    state.counters["ratio"] = ratio;
    if (serial) {
        state.counters["bytes_to_bridge"] = double(serial->bytesReceived());
        state.counters["bytes_from_bridge"] = double(serial->bytesSent());
    }
    if (usb)
        state.counters["transfers"] = double(usb->transfers().total());
    std::printf("link %s %s link_ms=%.1f bus_ms=%.1f ratio=%.3f\n", linkName(bridge), loggerName, linkMs, busMs,
                ratio);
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
