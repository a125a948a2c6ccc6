// How long one step of a logger read through the progress dialog keeps the window from
// repainting and answering: the read runs on the window's thread and events are processed
// only between two steps, so the longest step is the longest freeze a user sees.
//
// For each logger the read runs through LoadingForm on the emulated bus under the virtual
// clock. Per step it takes the emulated bus time (traffic at standard speed plus strong
// pull-up holds plus every wait the driver made through the clock): what the step would
// block on a real adapter. It also takes the real time the step took here (the emulation's
// own cost). Rows: full logs, and the same loggers pulled midway through the read, where
// the driver's retries and their waits make the failing step the long one.
//
// Run by hand: QT_QPA_PLATFORM=offscreen build/bench/bench_panel_read

#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1925/ds1925chip.h"
#include "onewire/emulator/emulatorport.h"
#include "onewire/port.h"
#include "workspace/loadingform.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using onewire::emu::Ds1921Chip;
using onewire::emu::Ds1925Chip;

struct Row
{
    const char *name;
    std::function<std::shared_ptr<onewire::emu::Device>()> chip;
    int leaveAfterBytes; // 0: stays
};

std::shared_ptr<onewire::emu::Device> fullDs1921()
{
    auto chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(Ds1921Chip::Variant::G));
    chip->poke(0x20D, 1);
    chip->poke(0x21A, 0x00);
    chip->poke(0x21B, 0x08); // 2048 samples
    for (int i = 0; i < 2048; ++i)
        chip->poke(0x1000 + i, static_cast<uint8_t>(i % 250));
    return chip;
}

std::shared_ptr<onewire::emu::Device> fullDs1925()
{
    const int samples = 60000;
    auto chip = std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom());
    chip->poke(0x220, static_cast<uint8_t>(samples & 0xFF));
    chip->poke(0x221, static_cast<uint8_t>((samples >> 8) & 0xFF));
    chip->poke(0x222, static_cast<uint8_t>((samples >> 16) & 0xFF));
    chip->poke(0x213, 0xC5);
    for (int i = 0; i < samples * 2; ++i)
        chip->poke(0x1000 + i, static_cast<uint8_t>(2 + i % 250));
    return chip;
}

void measure(const Row &row)
{
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    auto bus = std::make_shared<onewire::emu::Bus>();
    onewire::installBus(bus);
    bus->addRomDevice(onewire::emu::withCrc({0x81, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 0x00}));
    auto chip = row.chip();
    bus->attach(chip);
    {
        TabletSession session;
        session.scan();
        if (session.devices.isEmpty()) {
            std::printf("%-34s logger not found\n", row.name);
            onewire::resetPort();
            return;
        }
        TabletDevice *device = session.devices.first();
        bus->setTraceEnabled(false);
        if (row.leaveAfterBytes > 0)
            bus->leaveAfterBytes(chip.get(), row.leaveAfterBytes);

        LoadingForm form;
        qint64 lastBus = bus->time().totalMicros();
        qint64 longestBus = 0;
        qint64 longestReal = 0;
        qint64 totalBus = 0;
        int steps = -1;
        QElapsedTimer timer;
        timer.start();
        auto stepDone = [&] {
            const qint64 busNow = bus->time().totalMicros();
            if (steps >= 0) {
                longestBus = qMax(longestBus, busNow - lastBus);
                longestReal = qMax(longestReal, timer.nsecsElapsed() / 1000);
                totalBus += busNow - lastBus;
            }
            ++steps;
            lastBus = busNow;
        };
        form.setStepHook([&](int) {
            stepDone();
            timer.restart();
        });
        const int result = form.load(device);
        stepDone(); // the last step ends in the load's return
        std::printf("%-34s result %d  steps %5d  longest step: bus %8.1f ms, real %7.2f ms;"
                    "  whole read: bus %9.1f ms\n",
                    row.name, result, steps, longestBus / 1000.0, longestReal / 1000.0,
                    totalBus / 1000.0);
    }
    onewire::resetPort();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Row rows[] = {
        {"DS1921G, full log", fullDs1921, 0},
        {"DS1921G, pulled after 3000 bytes", fullDs1921, 3000},
        {"DS1925L, 60000 samples", fullDs1925, 0},
        {"DS1925L, pulled after 20000 bytes", fullDs1925, 20000},
    };
    for (const Row &row : rows)
        measure(row);
    return 0;
}
