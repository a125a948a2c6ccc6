#pragma once

// What the benchmarks through an emulated bridge share: the bridge's own time for some
// work against the emulated bus time of the same work, and the counters they report.

#include "onewire/emulator/bus.h"
#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"

#include <benchmark/benchmark.h>

#include <memory>

class BridgeMeter
{
public:
    BridgeMeter(const testbridge::BridgePort &port, std::shared_ptr<onewire::emu::Bus> bus)
        : m_serial(port.ds2480b())
        , m_usb(port.ds2490())
        , m_bus(std::move(bus))
    {
    }

    static const char *linkName(testbridge::Bridge bridge)
    {
        return bridge == testbridge::Bridge::Ds2490 ? "ds2490" : "ds2480b";
    }

    // Before the work measured: the bus time and the bridge's counts start afresh.
    void start()
    {
        m_bus->resetTime();
        if (m_serial)
            m_serial->clearCounts();
        if (m_usb)
            m_usb->clearTransfers();
    }

    // After it: the bus time, the bridge's time it took and its traffic.
    void stop()
    {
        m_busTime = m_bus->time();
        m_linkMicros = m_serial ? m_serial->elapsedMicros() : m_usb->elapsedMicros();
        m_bytesToBridge = m_serial ? m_serial->bytesReceived() : 0;
        m_bytesFromBridge = m_serial ? m_serial->bytesSent() : 0;
        m_transfers = m_usb ? m_usb->transfers().total() : 0;
    }

    double linkMs() const { return double(m_linkMicros) / 1000.0; }
    double busMs() const { return double(m_busTime.totalMicros()) / 1000.0; }
    double ratio() const { return busMs() > 0 ? linkMs() / busMs() : 0.0; }
    // The bridge's traffic of the work measured: serial bytes each way, or USB transfers.
    qint64 bytesToBridge() const { return m_bytesToBridge; }
    int transfers() const { return m_transfers; }

    // link_ms, bus_ms and ratio; DS2480B: bytes_to_bridge, bytes_from_bridge; DS2490: transfers.
    void report(benchmark::State &state) const
    {
        state.counters["link_ms"] = linkMs();
        state.counters["bus_ms"] = busMs();
        state.counters["ratio"] = ratio();
        if (m_serial) {
            state.counters["bytes_to_bridge"] = double(m_bytesToBridge);
            state.counters["bytes_from_bridge"] = double(m_bytesFromBridge);
        }
        if (m_usb)
            state.counters["transfers"] = double(m_transfers);
    }

private:
    testbridge::Ds2480bEmulator *m_serial;
    testbridge::Ds2490Emulator *m_usb;
    std::shared_ptr<onewire::emu::Bus> m_bus;
    onewire::emu::BusTime m_busTime;
    qint64 m_linkMicros = 0;
    qint64 m_bytesToBridge = 0;
    qint64 m_bytesFromBridge = 0;
    int m_transfers = 0;
};
