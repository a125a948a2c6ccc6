#pragma once

// The emulated bus as the adapter port: the port kind emulator:PATH (a bus described by the
// JSON file PATH) and an emulated bus installed in-process by tests.

#include <memory>

namespace onewire {

namespace emu {
class Bus;

// Makes emulator:PATH known to the port choice (see onewire/port.h). The program and the
// tests that name the port by its description call it once; calling it again does no harm.
void registerEmulatorPort();
} // namespace emu

// An emulated bus as the port. Its adapter fault decides whether sessions open
// (Bus::AdapterFault::NoSession) and whether the adapter is ready (NotReady).
void installBus(std::shared_ptr<emu::Bus> bus);

// The emulated bus behind the port in force (installBus, or an emulator port already
// opened once); null for other ports.
std::shared_ptr<emu::Bus> currentBus();

} // namespace onewire
