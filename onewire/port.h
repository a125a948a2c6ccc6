#pragma once

// Which adapter the driver calls open. By default the environment decides:
//   ONEWIRE_PORT=emulator:PATH   an emulated bus described by the JSON file PATH
//   unset or empty               no adapter (TMReadDefaultPort answers 0)
// Tests install a port in-process instead and never depend on the environment. Every
// install and resetPort() ends the sessions that are open (their handles become stale).

#include "onewire/link.h"

#include <QString>
#include <functional>
#include <memory>

namespace onewire {

namespace emu {
class Bus;
}

// Opens the adapter for a new session; null when it cannot be opened (the session start
// then answers 0).
using LinkFactory = std::function<std::unique_ptr<Link>()>;

constexpr int16_t kDefaultPortNumber = 1;
constexpr int16_t kDefaultPortType = 1;

// A port of the caller's own (a null factory means no adapter).
void installLinkFactory(LinkFactory factory);
// An emulated bus as the port. Its adapter fault decides whether sessions open
// (Bus::AdapterFault::NoSession) and whether the adapter is ready (NotReady).
void installBus(std::shared_ptr<emu::Bus> bus);
// A port description as ONEWIRE_PORT holds it, instead of the environment.
void installPortSpec(const QString &spec);
// Back to the environment; also forgets the buses loaded from description files (without
// saving them: that happens when their session ends).
void resetPort();

// The emulated bus behind the port in force (installBus, or an emulator port already
// opened once); null for other ports.
std::shared_ptr<emu::Bus> currentBus();

// Used by the driver calls.
bool portAvailable();
std::unique_ptr<Link> openPort();

} // namespace onewire
