#pragma once

#include <QString>
#include <memory>

namespace onewire {
namespace emu {
class Bus;
}
} // namespace onewire

namespace testbridge {

class Ds2480bEmulator;
class Ds2490Emulator;

// How the driver calls reach an emulated bus: straight (the emulator's own link), through
// an emulated DS2480B on a pseudo terminal (port serial:DEVICE) or through an emulated
// DS2490 behind the USB seam (port usb).
enum class Bridge { Direct, Ds2480b, Ds2490 };

QString bridgeName(Bridge bridge);

// The name of a test row run through bridge: "BRIDGE: name".
inline QString rowName(Bridge bridge, const char *name)
{
    return bridgeName(bridge) + QStringLiteral(": ") + QLatin1String(name);
}

// Installs the bus as the adapter port through the bridge for its lifetime.
class BridgePort
{
public:
    BridgePort(Bridge bridge, std::shared_ptr<onewire::emu::Bus> bus);
    ~BridgePort();
    BridgePort(const BridgePort &) = delete;
    BridgePort &operator=(const BridgePort &) = delete;

    Bridge bridge() const { return m_bridge; }
    // Null for the other bridges.
    Ds2480bEmulator *ds2480b() const { return m_ds2480b.get(); }
    Ds2490Emulator *ds2490() const { return m_ds2490.get(); }
    // The port description installed (empty for Direct).
    QString description() const { return m_description; }

private:
    Bridge m_bridge;
    std::shared_ptr<onewire::emu::Bus> m_bus;
    std::unique_ptr<Ds2480bEmulator> m_ds2480b;
    std::shared_ptr<Ds2490Emulator> m_ds2490;
    QString m_description;
};

} // namespace testbridge
