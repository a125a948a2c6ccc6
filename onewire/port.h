#pragma once

// Which adapter the driver calls open. By default the environment decides:
//   ONEWIRE_PORT=KIND:ARGUMENT   a port of a registered kind: usb (the first DS2490 USB
//                                adapter), usb:N (the N-th, from 1), serial:DEVICE (a DS2480B
//                                on the serial line DEVICE), which are built in, and
//                                emulator:PATH (an emulated bus described by the JSON file
//                                PATH) once the emulator has registered it
//   unset or empty               no adapter (TMReadDefaultPort answers 0)
// Tests install a port in-process instead and never depend on the environment. Every
// install and resetPort() ends the sessions that are open (their handles become stale).

#include "onewire/link.h"

#include <QString>
#include <functional>
#include <memory>

namespace onewire {

// Opens the adapter for a new session; null when it cannot be opened (the session start
// then answers 0).
using LinkFactory = std::function<std::unique_ptr<Link>()>;

constexpr int16_t kDefaultPortNumber = 1;
constexpr int16_t kDefaultPortType = 1;

// A kind of port that a port description names by its prefix, e.g. "emulator:".
struct PortKind
{
    QString prefix;   // "emulator:"
    QString usage;    // "emulator:PATH", for the warning about an unknown port
    // The prefix without its colon names a port too ("usb" beside "usb:N"), with an empty
    // argument.
    bool bare = false;
    // Whether the argument names a port of this kind; null: any argument does.
    std::function<bool(const QString &argument)> accepts;
    // Opens the port the description's argument (the text after the prefix) names; null
    // when it cannot be opened.
    std::function<std::unique_ptr<Link>(const QString &argument)> open;
    // Runs on every install and resetPort(), after the open sessions have ended, so the
    // kind can forget what its ports kept.
    std::function<void()> forget;
};

// Makes a kind of port known to the port choice; a second kind with the same prefix
// replaces the first.
void registerPortKind(PortKind kind);

// A port of the caller's own (a null factory means no adapter).
void installLinkFactory(LinkFactory factory);
// A port description as ONEWIRE_PORT holds it, instead of the environment.
void installPortDescription(const QString &description);
// Back to the environment; also lets the port kinds forget their ports.
void resetPort();

// The port description in force (installPortDescription, or ONEWIRE_PORT), trimmed; empty while a
// port of the caller's own is installed.
QString currentPortDescription();

// Used by the driver calls.
bool portAvailable();
std::unique_ptr<Link> openPort();

} // namespace onewire
