#pragma once

#include "tests/support/emulatedbus.h"

#include "devices/tabletdevice.h"
#include "foundation/core/clock.h"

#include <QVector>

#include <memory>

// What the drivers' bus tests share: the ground every test stands on and a whole read.
namespace testbus {

// The program's clock on a virtual clock and an emulated bus installed as the adapter port:
// laid afresh by a test's init() and cleared by its cleanup(), once the logger objects on
// the bus are gone.
struct Ground
{
    void lay()
    {
        clock = std::make_unique<vl::VirtualClock>();
        clockScope = std::make_unique<vl::ClockScope>(clock.get());
        bus = std::make_unique<BusScope>();
    }
    void clear()
    {
        bus.reset();
        clockScope.reset();
        clock.reset();
    }

    std::unique_ptr<vl::VirtualClock> clock;
    std::unique_ptr<vl::ClockScope> clockScope;
    std::unique_ptr<BusScope> bus;
};

// A whole read as the logger panel makes it: identify, readNext until the read is complete,
// decode, with each step's percent appended to *percents. False when a step fails or the
// read would take more than maxSteps steps.
inline bool readAll(TabletDevice &device, int maxSteps, QVector<int> *percents = nullptr)
{
    if (!device.identify())
        return false;
    bool complete = false;
    int percent = -1;
    for (int steps = 0; !complete; ++steps) {
        if (steps > maxSteps || !device.readNext(&complete, &percent))
            return false;
        if (percents)
            percents->append(percent);
    }
    device.decode();
    return true;
}

} // namespace testbus
