// A full read of a DS1921 whose log is full (2048 samples) through each link: the emulated
// bus time beside the link's own traffic. The DS2480B figures are its bytes each way and the
// time they take on the line at 9600 bit/s (10 bits a byte); the DS2490 figures are its USB
// transfers by kind, each of which takes 1 ms or more at full speed. No target: the figures
// show how far the adapter, not the bus, sets the pace of a read.
//
// Counters (per read): bus_ms the emulated bus time; DS2480B: bytes_to_bridge,
// bytes_from_bridge, line_ms; DS2490: control, interrupt_in, bulk_in, bulk_out, clear_halt,
// transfers, usb_ms_least (transfers x 1 ms).

#include "benchrig.h"

#include "onewire/emulator/ds1921/ds1921chip.h"
#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"

#include <benchmark/benchmark.h>

namespace {

using onewire::emu::BusTime;
using onewire::emu::Ds1921Chip;
using testbridge::Bridge;

constexpr double kSerialBitsPerByte = 10; // start, 8 data, stop
constexpr double kSerialBitsPerSecond = 9600;

void BM_Ds1921ReadThroughLink(benchmark::State &state)
{
    const auto bridge = static_cast<Bridge>(state.range(0));
    state.SetLabel(testbridge::bridgeName(bridge).toStdString());
    BenchRig rig;
    testbridge::BridgePort port(bridge, rig.bus);
    auto chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(Ds1921Chip::Variant::G));
    rig.attach(chip);
    if (!rig.device || !rig.device->readStatus()) {
        state.SkipWithError("no logger behind the link");
        return;
    }
    rig.device->setInterval(60);
    if (!rig.device->startMission()) {
        state.SkipWithError("the mission did not start");
        return;
    }
    rig.clock.advanceMs(36LL * 3600 * 1000);
    if (port.ds2480b())
        port.ds2480b()->clearCounts();
    if (port.ds2490())
        port.ds2490()->clearTransfers();

    BusTime last;
    if (!rig.measure(state, 200, &last))
        return;
    const double reads = double(state.iterations());
    state.counters["bus_ms"] = double(last.totalMicros()) / 1000.0;
    if (const testbridge::Ds2480bEmulator *serial = port.ds2480b()) {
        const double out = double(serial->bytesReceived()) / reads;
        const double in = double(serial->bytesSent()) / reads;
        state.counters["bytes_to_bridge"] = out;
        state.counters["bytes_from_bridge"] = in;
        state.counters["line_ms"] = (out + in) * kSerialBitsPerByte / kSerialBitsPerSecond * 1000.0;
    }
    if (const testbridge::Ds2490Emulator *usb = port.ds2490()) {
        const testbridge::Ds2490Emulator::Transfers &t = usb->transfers();
        state.counters["control"] = t.control / reads;
        state.counters["interrupt_in"] = t.interruptIn / reads;
        state.counters["bulk_in"] = t.bulkIn / reads;
        state.counters["bulk_out"] = t.bulkOut / reads;
        state.counters["clear_halt"] = t.clearHalt / reads;
        state.counters["transfers"] = t.total() / reads;
        state.counters["usb_ms_least"] = t.total() / reads * 1.0;
    }
}

} // namespace

BENCHMARK(BM_Ds1921ReadThroughLink)
    ->Arg(static_cast<int>(Bridge::Direct))
    ->Arg(static_cast<int>(Bridge::Ds2480b))
    ->Arg(static_cast<int>(Bridge::Ds2490))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
