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
#include "bridgemeter.h"

#include "onewire/emulator/ds1921/ds1921chip.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using onewire::emu::Ds1921Chip;
using testbridge::Bridge;

void BM_ScanThroughLink(benchmark::State &state)
{
    const auto bridge = static_cast<Bridge>(state.range(0));
    const int loggers = static_cast<int>(state.range(1));
    state.SetLabel(std::string(BridgeMeter::linkName(bridge)) + " loggers=" + std::to_string(loggers));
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
    BridgeMeter meter(port, rig.bus);
    for (auto _ : state) {
        meter.start();
        rig.session->scan();
        if (rig.session->devices.size() != loggers || rig.session->adapterState != TabletSession::AdapterFound) {
            state.SkipWithError("the scan did not find every logger");
            return;
        }
        meter.stop();
    }
    meter.report(state);
    state.counters["devices"] = double(loggers + 1);
    std::printf("scan %s loggers=%d link_ms=%.1f bus_ms=%.1f ratio=%.3f\n", BridgeMeter::linkName(bridge), loggers,
                meter.linkMs(), meter.busMs(), meter.ratio());
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_ScanThroughLink)
    ->ArgsProduct({{static_cast<int>(Bridge::Ds2490), static_cast<int>(Bridge::Ds2480b)}, {1, 4, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
