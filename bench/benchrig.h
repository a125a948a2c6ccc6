#pragma once

// The set-up the logger read benchmarks share: a virtual clock, an emulated bus with the
// adapter's ID chip and one logger chip, a session that has found the logger, and a full
// read of it with the trace off.

#include "devices/loggerread.h"
#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/emulatorport.h"
#include "onewire/port.h"

#include <benchmark/benchmark.h>

#include <memory>

struct BenchRig
{
    BenchRig()
        : scope(&clock)
        , bus(std::make_shared<onewire::emu::Bus>())
    {
        onewire::installBus(bus);
        onewire::emu::Rom id{0x81, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 0x00};
        bus->addRomDevice(onewire::emu::withCrc(id));
    }
    ~BenchRig()
    {
        session.reset();
        onewire::resetPort();
    }
    BenchRig(const BenchRig &) = delete;
    BenchRig &operator=(const BenchRig &) = delete;

    // Attaches the chip (set up by the caller) and scans the bus for it.
    void attach(std::shared_ptr<onewire::emu::Device> chip)
    {
        bus->attach(std::move(chip));
        session = std::make_unique<TabletSession>();
        session->scan();
        if (!session->devices.isEmpty())
            device = session->devices.first();
        bus->setTraceEnabled(false);
    }

    bool read(int maxSteps)
    {
        device->clearData();
        int steps = 0;
        return loggerread::readCompletely(*device, [&](int) { return steps++ <= maxSteps; })
               == loggerread::Outcome::Done;
    }

    // The timed loop: one full read per iteration, *last the bus time of the last one.
    // False, with the reason handed to state, when there is no logger or a read fails.
    bool measure(benchmark::State &state, int maxSteps, onewire::emu::BusTime *last)
    {
        if (!device) {
            state.SkipWithError("no logger on the emulated bus");
            return false;
        }
        for (auto _ : state) {
            bus->resetTime();
            if (!read(maxSteps)) {
                state.SkipWithError("read failed");
                return false;
            }
            *last = bus->time();
        }
        return true;
    }

    // The counters of a read: its bus time against the least time of the pages it brought
    // in (reported under leastName), and the traffic.
    static void report(benchmark::State &state, const onewire::emu::BusTime &last, qint64 pages,
                       qint64 leastMicros, const char *leastName)
    {
        state.counters["bus_ms"] = double(last.totalMicros()) / 1000.0;
        state.counters["traffic_ms"] = double(last.trafficMicros()) / 1000.0;
        state.counters[leastName] = double(leastMicros) / 1000.0;
        state.counters["ratio"] = double(last.totalMicros()) / double(leastMicros);
        state.counters["pages"] = double(pages);
        state.counters["resets"] = double(last.resets);
        state.counters["bytes"] = double(last.bytes);
    }

    vl::VirtualClock clock;
    vl::ClockScope scope;
    std::shared_ptr<onewire::emu::Bus> bus;
    std::unique_ptr<TabletSession> session;
    TabletDevice *device = nullptr;
};
