// The logger panel's poll, one scan of the bus (TMFirst, TMRom, TMNext ... as the session
// runs it), through each real adapter link against its emulated bridge: a bus of the
// adapter's ID chip and 1, 4, 10, 12 or 19 DS1921G loggers (19: twenty devices), through the
// bridge's own search and, for 4 and 12, slot by slot (the link's fallback); and the ID chip
// and three loggers beside a device that holds the line low, whose scan breaks off; and a
// poll where one of 4 or 12 loggers was taken off, with the check along its ROM that
// confirms it is gone (the verify: one SEARCH ACCESS, or one accelerator pass, whose "not
// there" is taken again slot by slot) measured on its own as well, through a bridge that
// follows the path it is sent and through one that ignores it. The scan measured is the second of the session (the
// session's opening and the bridge's set-up are not in it): the time the bridge would take (USB transfers or
// serial bytes, the line time they do not cover, the host's waits) beside the emulated bus time of the same scan.
// Each run prints one line
//   scan NAME WHAT link_ms=X bus_ms=Y ratio=R transfers=T
// (NAME ds2490 or ds2480b; WHAT "loggers=N", "slot by slot loggers=N", "held low, in every
// slot", "held low, after the ROM command", "one taken off loggers=N" or "verify of one taken
// off loggers=N", those two also after "path ignored, "; the DS2480B's lines give
// bytes_to_bridge=B in place of transfers). Goals:
// ratio <= 1.5 through both bridges' own searches at every size, a scan of 10 loggers under
// 300 ms through either, a scan of a line held low within ten times a scan of twenty devices,
// and the check of a logger taken off within the time of one more device's scan.
//
// Counters (per scan): link_ms, bus_ms, ratio, devices; DS2480B: bytes_to_bridge,
// bytes_from_bridge; DS2490: transfers.

#include "benchrig.h"
#include "bridgemeter.h"

#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/tmex.h"
#include "tests/support/heldlowdevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using onewire::emu::Ds1921Chip;
using testbridge::Bridge;

using testbus::HeldLowDevice;

// The ID chip and `loggers` DS1921G loggers on the rig's bus, found by the session's first
// scan; false when it did not find them all.
bool firstScan(BenchRig &rig, int loggers)
{
    for (int i = 0; i < loggers; ++i)
        rig.bus->attach(std::make_shared<Ds1921Chip>(
            Ds1921Chip::makeRom(Ds1921Chip::Variant::G, 0x10000ULL + 0x2B3C5ULL * quint64(i + 1))));
    rig.bus->setTraceEnabled(false);
    rig.session = std::make_unique<TabletSession>();
    rig.session->scan();
    return rig.session->devices.size() == loggers;
}

// The line a run prints: "scan NAME WHAT", the times and the bridge's traffic.
void printScan(const testbridge::BridgePort &port, const std::string &what, const BridgeMeter &meter)
{
    std::printf("scan %s %s link_ms=%.1f bus_ms=%.1f ratio=%.3f", BridgeMeter::linkName(port.bridge()),
                what.c_str(), meter.linkMs(), meter.busMs(), meter.ratio());
    if (port.ds2490())
        std::printf(" transfers=%d\n", meter.transfers());
    else
        std::printf(" bytes_to_bridge=%lld\n", static_cast<long long>(meter.bytesToBridge()));
    std::fflush(stdout);
}

void BM_ScanThroughLink(benchmark::State &state)
{
    const auto bridge = static_cast<Bridge>(state.range(0));
    const int loggers = static_cast<int>(state.range(1));
    state.SetLabel(std::string(BridgeMeter::linkName(bridge)) + " loggers=" + std::to_string(loggers));
    BenchRig rig;
    testbridge::BridgePort port(bridge, rig.bus);
    if (!firstScan(rig, loggers)) {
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
    printScan(port, "loggers=" + std::to_string(loggers), meter);
}

// The same scan while the link searches slot by slot (its fallback after the bridge's own
// search kept answering what the link does not expect: here a bridge that repeats every ROM
// it finds, for a few scans).
void BM_ScanSlotBySlot(benchmark::State &state)
{
    const auto bridge = static_cast<Bridge>(state.range(0));
    const int loggers = static_cast<int>(state.range(1));
    state.SetLabel(std::string(BridgeMeter::linkName(bridge))
                   + " slot by slot loggers=" + std::to_string(loggers));
    BenchRig rig;
    testbridge::BridgePort port(bridge, rig.bus);
    if (!firstScan(rig, loggers)) {
        state.SkipWithError("the first scan did not find every logger");
        return;
    }
    const auto quirk = [&](bool on) {
        if (port.ds2490())
            port.ds2490()->setSearchQuirk(on ? testbridge::Ds2490Emulator::SearchQuirk::RomsRepeated
                                             : testbridge::Ds2490Emulator::SearchQuirk::None);
        else
            port.ds2480b()->setSearchQuirk(on ? testbridge::Ds2480bEmulator::SearchQuirk::RomsRepeated
                                              : testbridge::Ds2480bEmulator::SearchQuirk::None);
    };
    quirk(true);
    for (int scan = 0; scan < 3; ++scan)
        rig.session->scan();
    quirk(false);
    BridgeMeter meter(port, rig.bus);
    for (auto _ : state) {
        if (port.ds2490())
            port.ds2490()->clearTrace();
        else
            port.ds2480b()->clearTrace();
        meter.start();
        rig.session->scan();
        meter.stop();
        const QStringList trace = port.ds2490() ? port.ds2490()->trace() : port.ds2480b()->trace();
        if (!trace.filter(QStringLiteral("SEARCH_ACCESS")).isEmpty()
            || !trace.filter(QStringLiteral("search accelerator on")).isEmpty()) {
            state.SkipWithError("the link asked the bridge's own search");
            return;
        }
        if (rig.session->devices.size() != loggers) {
            state.SkipWithError("the scan did not find every logger");
            return;
        }
    }
    meter.report(state);
    printScan(port, "slot by slot loggers=" + std::to_string(loggers), meter);
}

// The ID chip and three loggers, then a device that holds the line low beside them: the
// scan breaks off and keeps the list.
void BM_ScanHeldLow(benchmark::State &state)
{
    const auto bridge = static_cast<Bridge>(state.range(0));
    const auto from = static_cast<HeldLowDevice::From>(state.range(1));
    const char *low = from == HeldLowDevice::From::EverySlot ? "in every slot" : "after the ROM command";
    state.SetLabel(std::string(BridgeMeter::linkName(bridge)) + " held low " + low);
    BenchRig rig;
    testbridge::BridgePort port(bridge, rig.bus);
    if (!firstScan(rig, 3)) {
        state.SkipWithError("the first scan did not find every logger");
        return;
    }
    rig.bus->attach(std::make_shared<HeldLowDevice>(from));
    BridgeMeter meter(port, rig.bus);
    for (auto _ : state) {
        meter.start();
        if (rig.session->scan() || rig.session->devices.size() != 3) {
            state.SkipWithError("the scan did not keep the list");
            return;
        }
        meter.stop();
    }
    meter.report(state);
    printScan(port, std::string("held low, ") + low, meter);
}

// A poll after one logger (the middle one of the search order) was taken off: the search
// does not find it, and the check along its ROM confirms that it is gone before its object
// is deleted. The poll is measured whole, then the check alone (onewire::verifyRom on the
// same session, the logger still off), and each prints its line. With "path ignored" the
// bridge's own search ignores the path it is sent (the DS2480B takes 0 at every branch, the
// DS2490 starts every command from the first ROM), from two scans before on: the DS2480B
// link has fallen back to the slot-by-slot search by then, the DS2490 link lists the bus
// whole through it.
void BM_ScanOneTakenOff(benchmark::State &state)
{
    const auto bridge = static_cast<Bridge>(state.range(0));
    const int loggers = static_cast<int>(state.range(1));
    const bool pathIgnored = state.range(2) != 0;
    const std::string what = std::string(pathIgnored ? "path ignored, " : "")
                             + "one taken off loggers=" + std::to_string(loggers);
    state.SetLabel(std::string(BridgeMeter::linkName(bridge)) + " " + what);
    BenchRig rig;
    testbridge::BridgePort port(bridge, rig.bus);
    if (!firstScan(rig, loggers)) {
        state.SkipWithError("the first scan did not find every logger");
        return;
    }
    TabletSession &session = *rig.session;
    if (pathIgnored) {
        if (port.ds2490())
            port.ds2490()->setSearchQuirk(testbridge::Ds2490Emulator::SearchQuirk::StartPathIgnored);
        else
            port.ds2480b()->setSearchQuirk(testbridge::Ds2480bEmulator::SearchQuirk::PathIgnored);
        for (int scan = 0; scan < 2; ++scan)
            session.scan();
        if (session.devices.size() != loggers) {
            state.SkipWithError("the scans through the quirk did not keep every logger");
            return;
        }
    }
    const QVector<short> rom = session.devices.at(loggers / 2)->rom;
    onewire::emu::Rom code{};
    for (size_t i = 0; i < 8; ++i)
        code[i] = static_cast<uint8_t>(rom.at(int(i)));
    const std::shared_ptr<onewire::emu::Device> chip = rig.bus->find(code);
    BridgeMeter meter(port, rig.bus);
    BridgeMeter check(port, rig.bus);
    for (auto _ : state) {
        rig.bus->detach(chip.get());
        meter.start();
        session.scan();
        meter.stop();
        if (session.devices.size() != loggers - 1 || session.indexOfRom(rom) >= 0) {
            state.SkipWithError("the logger taken off is still listed");
            return;
        }
        int16_t entries[8] = {};
        for (int i = 0; i < 8; ++i)
            entries[i] = rom.at(i);
        check.start();
        const int16_t there = onewire::verifyRom(session.handle, session.stateBuffer, entries);
        check.stop();
        if (there != 0) {
            state.SkipWithError("the check did not find the logger gone");
            return;
        }
        rig.bus->attach(chip);
        session.scan();
    }
    meter.report(state);
    printScan(port, what, meter);
    printScan(port, "verify of " + what, check);
}

} // namespace

BENCHMARK(BM_ScanThroughLink)
    ->ArgsProduct({{static_cast<int>(Bridge::Ds2490), static_cast<int>(Bridge::Ds2480b)}, {1, 4, 10, 12, 19}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ScanSlotBySlot)
    ->ArgsProduct({{static_cast<int>(Bridge::Ds2490), static_cast<int>(Bridge::Ds2480b)}, {4, 12}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ScanOneTakenOff)
    ->ArgsProduct({{static_cast<int>(Bridge::Ds2490), static_cast<int>(Bridge::Ds2480b)}, {4, 12}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ScanHeldLow)
    ->ArgsProduct({{static_cast<int>(Bridge::Ds2490), static_cast<int>(Bridge::Ds2480b)},
                   {static_cast<int>(HeldLowDevice::From::EverySlot),
                    static_cast<int>(HeldLowDevice::From::AfterRomCommand)}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
