/*
 * Puts an emulated bus behind the adapter port by one of three routes for as long as a BridgePort
 * lives. Direct installs the bus itself, while the other two build an emulated adapter on it, pass
 * that in through the hooks and install a port description. The destructor resets the port, then
 * the hooks, and only after that do the members release the emulators.
 */
#include "tests/support/bridgeport.h"

#include "onewire/adapterports.h"
#include "onewire/emulator/emulatorport.h"
#include "onewire/link.h"
#include "onewire/port.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"

namespace testbridge {

QString bridgeName(Bridge bridge)
{
    switch (bridge) {
    case Bridge::Direct:
        return QStringLiteral("direct");
    case Bridge::Ds2480b:
        return QStringLiteral("DS2480B");
    case Bridge::Ds2490:
        return QStringLiteral("DS2490");
    }
    return QString();
}

BridgePort::BridgePort(Bridge bridge, std::shared_ptr<onewire::emu::Bus> bus)
    : m_bridge(bridge)
    , m_bus(std::move(bus))
{
    onewire::AdapterHooks hooks;
    switch (bridge) {
    case Bridge::Direct:
        onewire::setAdapterHooks(hooks);
        // The constructor's argument was moved into m_bus and is null by now.
        onewire::installBus(m_bus);
        return;
    case Bridge::Ds2480b: {
        m_ds2480b = std::make_unique<Ds2480bEmulator>(m_bus);
        // The hook keeps a bare pointer, so it must be gone before m_ds2480b is destroyed; the
        // destructor's last call replaces it.
        Ds2480bEmulator *emulator = m_ds2480b.get();
        hooks.wrapSerialLink = [emulator](std::unique_ptr<onewire::Link> link) {
            return emulator->guard(std::move(link));
        };
        // Room for a test machine under load: the emulator's thread may wait long for its turn.
        hooks.serialAnswerTimeoutMs = 2000;
        m_description = emulator->portDescription();
        break;
    }
    case Bridge::Ds2490: {
        m_ds2490 = std::make_shared<Ds2490Emulator>(m_bus);
        auto backend = std::make_shared<FakeUsbBackend>();
        backend->add(m_ds2490);
        hooks.usbBackend = backend;
        m_description = QStringLiteral("usb");
        break;
    }
    }
    onewire::setAdapterHooks(hooks);
    onewire::installPortDescription(m_description);
}

BridgePort::~BridgePort()
{
    onewire::resetPort(); // ends the sessions while the bridges still answer
    onewire::setAdapterHooks(onewire::AdapterHooks());
}

} // namespace testbridge
