// The logger panel's poll, one scan of the bus (TMFirst, TMRom, TMNext ... as the session
// runs it), through each real adapter link against its emulated bridge: a bus of the
// adapter's ID chip and 1, 4 or 10 DS1921G loggers. The scan measured is the second of the
// session (the session's opening and the bridge's set-up are not in it): the time the bridge
// would take (USB transfers or serial bytes, the line time they do not cover, the host's
// waits) beside the emulated bus time of the same scan. Each run prints one line
//   scan NAME loggers=N link_ms=X bus_ms=Y ratio=R
// (NAME ds2490 or ds2480b). Goals: ratio <= 1.5 through both bridges at every size, and a
// scan of 10 loggers under 300 ms through either.
//
// Counters (per scan): link_ms, bus_ms, ratio, devices; DS2480B: bytes_to_bridge,
// bytes_from_bridge; DS2490: transfers.

#include "benchrig.h"

#include "onewire/emulator/ds1921/ds1921chip.h"
#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using onewire::emu::BusTime;
using onewire::emu::Ds1921Chip;
using testbridge::Bridge;

const char *linkName(Bridge bridge)
{
    return bridge == Bridge::Ds2490 ? "ds2490" : "ds2480b";
}

void BM_ScanThroughLink(benchmark::State &state)
{
    const auto bridge = static_cast<Bridge>(state.range(0));
    const int loggers = static_cast<int>(state.range(1));
    state.SetLabel(std::string(linkName(bridge)) + " loggers=" + std::to_string(loggers));
    BenchRig rig;
    testbridge::BridgePort port(bridge, rig.bus);
    for (int i = 0; i < loggers; ++i)
        rig.bus->attach(std::make_shared<Ds1921Chip>(
            Ds1921Chip::makeRom(Ds1921Chip::Variant::G, 0x10000ULL + 0x2B3C5ULL * quint64(i + 1))));
    rig.bus->setTraceEnabled(false);
    rig.session = std::make_unique<TabletSession>();
    rig.session->scan();
    if (rig.session->devices.size() != loggers) {
        state.SkipWithError("the first scan did not find every logger");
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
        rig.session->scan();
        if (rig.session->devices.size() != loggers || rig.session->adapterState != TabletSession::AdapterFound) {
            state.SkipWithError("the scan did not find every logger");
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
    state.counters["devices"] = double(loggers + 1);
    if (serial) {
        state.counters["bytes_to_bridge"] = double(serial->bytesReceived());
        state.counters["bytes_from_bridge"] = double(serial->bytesSent());
    }
    if (usb)
        state.counters["transfers"] = double(usb->transfers().total());
    std::printf("scan %s loggers=%d link_ms=%.1f bus_ms=%.1f ratio=%.3f\n", linkName(bridge), loggers, linkMs,
                busMs, ratio);
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_ScanThroughLink)
    ->ArgsProduct({{static_cast<int>(Bridge::Ds2490), static_cast<int>(Bridge::Ds2480b)}, {1, 4, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
