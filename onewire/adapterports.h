#pragma once

// The real adapters as port kinds (see onewire/port.h):
//   usb        the first DS2490 USB adapter (04FA:2490)
//   usb:N      the N-th, counting from 1, ordered by USB bus number and port path
//   serial:DEV a DS2480B serial adapter on the serial line DEV (/dev/ttyUSB0, ...)
// A DS2490 that works stays opened and claimed from one session to the next, so the kernel
// driver is not bound again between scans; it is released when it fails, when another port
// is installed, and at exit.

#include "onewire/port.h"

#include <functional>
#include <memory>
#include <vector>

namespace onewire {

class UsbBackend;

std::vector<PortKind> adapterPortKinds();

// Test seams.
struct AdapterHooks
{
    // Lists and opens the USB adapters; null: libusb.
    std::shared_ptr<UsbBackend> usbBackend;
    // Every serial link opened passes through it (null: as it is).
    std::function<std::unique_ptr<Link>(std::unique_ptr<Link>)> wrapSerialLink;
    // How long a serial link waits for an answer; 0: its own limit.
    int serialAnswerTimeoutMs = 0;
};
void setAdapterHooks(AdapterHooks hooks);

// The port diagnostics name the udev rule that gives the logged-in user the USB adapters.
constexpr const char *kUdevRuleFile = "70-vlstation-ds2490.rules";

} // namespace onewire
