// Emulated bus time of a full read of a DS1921 whose log is full (2048 samples kept),
// against the least time the bytes it delivers need at standard speed.
//
// Counters (per read): bus_ms is the bus time of the traffic (resets and bit slots) plus
// waits; payload_ms is the memory bytes the read brings in, at 8 slots of 65 us each;
// ratio = bus_ms / payload_ms; pages, resets and bytes count the traffic.

#include "devices/ds1921/tabletdevice_ds1921.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/emulatorport.h"
#include "onewire/port.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using onewire::emu::Bus;
using onewire::emu::BusTime;
using onewire::emu::Ds1921Chip;
using onewire::emu::Rom;

struct Rig
{
    explicit Rig(Ds1921Chip::Variant variant, int samples)
        : scope(&clock)
        , bus(std::make_shared<Bus>())
    {
        onewire::installBus(bus);
        Rom id{0x81, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 0x00};
        bus->addRomDevice(onewire::emu::withCrc(id));
        chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(variant));
        bus->attach(chip);
        chip->poke(0x20D, 1);
        chip->poke(0x21A, static_cast<uint8_t>(samples & 0xFF));
        chip->poke(0x21B, static_cast<uint8_t>((samples >> 8) & 0xFF));
        chip->poke(0x21C, static_cast<uint8_t>((samples >> 16) & 0xFF));
        for (int i = 0; i < 2048; ++i)
            chip->poke(0x1000 + i, static_cast<uint8_t>(i % 250));
        session = std::make_unique<TabletSession>();
        session->scan();
        if (!session->devices.isEmpty())
            device = session->devices.first();
        bus->setTraceEnabled(false);
    }
    ~Rig()
    {
        session.reset();
        onewire::resetPort();
    }

    bool read()
    {
        device->clearData();
        if (!device->identify())
            return false;
        bool complete = false;
        for (int steps = 0; !complete; ++steps) {
            if (steps > 200 || !device->readNext(&complete, nullptr))
                return false;
        }
        device->decode();
        return true;
    }

    vl::VirtualClock clock;
    vl::ClockScope scope;
    std::shared_ptr<Bus> bus;
    std::shared_ptr<Ds1921Chip> chip;
    std::unique_ptr<TabletSession> session;
    TabletDevice *device = nullptr;
};

void BM_Ds1921FullRead(benchmark::State &state)
{
    Rig rig(Ds1921Chip::Variant::G, static_cast<int>(state.range(0)));
    if (!rig.device) {
        state.SkipWithError("no logger on the emulated bus");
        return;
    }
    BusTime last;
    for (auto _ : state) {
        rig.bus->resetTime();
        if (!rig.read()) {
            state.SkipWithError("read failed");
            return;
        }
        last = rig.bus->time();
    }

    // The pages the reader brings in: the front pages (general memory to the alarm logs),
    // the histogram and the log pages that hold samples.
    const qint64 n = qMin<qint64>(state.range(0), 2048);
    const qint64 logPages = qMax<qint64>(1, (n + 31) / 32);
    const qint64 pages = 20 + 4 + logPages;
    const qint64 payloadMicros = pages * 32 * 8 * BusTime::kSlotMicros;
    state.counters["bus_ms"] = double(last.totalMicros()) / 1000.0;
    state.counters["traffic_ms"] = double(last.trafficMicros()) / 1000.0;
    state.counters["payload_ms"] = double(payloadMicros) / 1000.0;
    state.counters["ratio"] = double(last.totalMicros()) / double(payloadMicros);
    state.counters["pages"] = double(pages);
    state.counters["resets"] = double(last.resets);
    state.counters["bytes"] = double(last.bytes);
}

} // namespace

BENCHMARK(BM_Ds1921FullRead)->Arg(2048)->Arg(5000)->Arg(33)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
